/*
 * Turns a failed step, its path and the errno value into the exception's text at construction,
 * while the parts stay readable on their own.
 */
#include "files/FileError.h"

#include <string.h>

namespace kolvex {
namespace {

// Needs the GNU strerror_r, which returns the text and may leave reason untouched, so the returned
// pointer is what gets appended. ENOENT at Open gives "Open failed on x: No such file or
// directory".
std::string describe(FileError::Step step, const std::string& path, int error) {
    char reason[256];
    return std::string(stepName(step)) + " failed on " + path + ": " +
           strerror_r(error, reason, sizeof reason);
}

} // namespace

const char* stepName(FileError::Step step) {
    switch (step) {
    case FileError::Step::Resolve:
        return "Resolve";
    case FileError::Step::Open:
        return "Open";
    case FileError::Step::Status:
        return "Status";
    case FileError::Step::Lock:
        return "Lock";
    case FileError::Step::Read:
        return "Read";
    case FileError::Step::Create:
        return "Create";
    case FileError::Step::Write:
        return "Write";
    case FileError::Step::Sync:
        return "Sync";
    case FileError::Step::Close:
        return "Close";
    case FileError::Step::Owner:
        return "Owner";
    case FileError::Step::Attributes:
        return "Attributes";
    case FileError::Step::Link:
        return "Link";
    case FileError::Step::Rename:
        return "Rename";
    case FileError::Step::Remove:
        return "Remove";
    case FileError::Step::RemoveFormer:
        return "RemoveFormer";
    case FileError::Step::Restore:
        return "Restore";
    }
    // Reached only by a value outside the enumeration; with no default label, compilers can warn
    // of a step without a case.
    return "unknown";
}

// The base is built before the members, so describe reads path before it is moved from.
FileError::FileError(Step step, std::string path, int error)
    : std::runtime_error(describe(step, path, error)), step_(step), path_(std::move(path)),
      error_(error) {}

} // namespace kolvex
