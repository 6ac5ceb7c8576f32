#pragma once

#include "files/FileError.h"

#include <cerrno>
#include <string>

namespace kolvex {

// The file was changed by someone else while it was read or before it was replaced: it was
// shorter or longer than measured, or its name no longer stands for the file that was read, or
// that file was written meanwhile. A failure to read it for a caller that does not tell changes
// apart; sealing and opening turn it into an outcome of its own.
class FileChanged : public FileError {
public:
    explicit FileChanged(std::string path) : FileError(Step::Read, std::move(path), ESTALE) {}
};

} // namespace kolvex
