#include "container/Classification.h"

#include "files/FileError.h"
#include "files/InputFile.h"
#include "format/SealedFormat.h"

#include <cerrno>
#include <sys/stat.h>

namespace kolvex {

Classification classify(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return {};
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // Nothing there is no file; any other reason is told.
        const int error = errno;
        return {FileKind::NoFile, error == ENOENT || error == ENOTDIR ? 0 : error};
    }
    if (!S_ISREG(status.st_mode)) {
        return {};
    }
    try {
        return {beginsWithSignature(InputFile(path)) ? FileKind::Sealed : FileKind::Plain};
    } catch (const FileError& failure) {
        // Gone or replaced by something else since it was looked at: no file any more.
        if (failure.error() == ENOENT || failure.error() == EISDIR || failure.error() == EINVAL) {
            return {};
        }
        return {FileKind::Unreadable, failure.error()};
    }
}

bool seals(FileAction action, FileKind kind) {
    return action == FileAction::Seal || (action == FileAction::Fitting && kind == FileKind::Plain);
}

bool unfit(FileAction action, FileKind kind) {
    return seals(action, kind) ? kind == FileKind::Sealed : kind == FileKind::Plain;
}

} // namespace kolvex
