/*
 * Builds the exception's message from the step's word, the path and the system's text for the
 * errno value, as in "cannot open data: No such file or directory".
 */
#include "runtime/FileError.h"

#include <string.h>

namespace kolvex {
namespace {

const char* stepName(FileError::Step step) {
    switch (step) {
    case FileError::Step::Open:
        return "open";
    case FileError::Step::Read:
        return "read";
    case FileError::Step::Write:
        return "write";
    case FileError::Step::Flush:
        return "flush";
    case FileError::Step::Sync:
        return "sync";
    case FileError::Step::Close:
        return "close";
    case FileError::Step::Rename:
        return "rename";
    case FileError::Step::Link:
        return "link";
    case FileError::Step::Remove:
        return "remove";
    case FileError::Step::Status:
        return "status";
    }
    return "access";
}

std::string describe(FileError::Step step, const std::string& path, int error) {
    char reason[256];
    // The returned pointer is used, not the buffer: the GNU strerror_r may return a fixed string
    // and leave reason untouched.
    return std::string("cannot ") + stepName(step) + " " + path + ": " +
           strerror_r(error, reason, sizeof reason);
}

} // namespace

// The base is initialised first, so describe() reads path before it is moved into path_.
FileError::FileError(Step step, std::string path, int error)
    : std::runtime_error(describe(step, path, error)), step_(step), path_(std::move(path)),
      error_(error) {}

} // namespace kolvex
