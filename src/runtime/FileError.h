#pragma once

#include <stdexcept>
#include <string>

namespace kolvex {

// A file operation that failed: which step, on which path, and the system's reason (errno).
class FileError : public std::runtime_error {
public:
    enum class Step { Open, Read, Write, Flush, Sync, Close, Rename, Link, Remove, Status };

    FileError(Step step, std::string path, int error);

    Step step() const noexcept { return step_; }
    const std::string& path() const noexcept { return path_; }
    int error() const noexcept { return error_; }

private:
    Step step_;
    std::string path_;
    int error_;
};

} // namespace kolvex
