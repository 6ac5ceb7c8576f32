#pragma once

#include "files/FileStamp.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kolvex {

// A regular file read as raw bytes, exactly as long as it was measured: a file that turns out
// shorter or longer while it is read has changed, and reading it throws FileChanged. Every other
// failure throws FileError with the path.
class InputFile {
public:
    // Opens the file at the path.
    explicit InputFile(const std::string& path);
    // Reads the regular file open at fd, measured as size bytes; keeps a duplicate of fd, so each
    // reader reads from the start on its own. path is for errors only.
    InputFile(int fd, std::uint64_t size, std::string path);
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    InputFile& operator=(InputFile&&) = delete;

    std::uint64_t size() const noexcept { return size_; }

    // Another reader of the same file, from its start, through a duplicate of the descriptor.
    InputFile again() const { return {fd_, size_, path_}; }

    // Reads up to capacity bytes; fewer only at the end of the file, 0 once it is reached.
    std::size_t read(char* buffer, std::size_t capacity);

    // Sets where read() goes on, at most the size.
    void seek(std::uint64_t offset) noexcept { offset_ = std::min(offset, size_); }

    // Reads up to capacity bytes from offset without moving the position of read(); fewer only at
    // the end of the file. Safe to call from several threads at once.
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const;

    // The file as it stands now, measured through the descriptor.
    FileStamp stamp() const;

    const std::string& path() const noexcept { return path_; }

    // Whether the kernel makes the file up as it is read (proc, sysfs ...): its size, and so
    // this reader's, says nothing of what reading gives.
    bool madeByKernel() const;

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;
};

// The whole content of a regular file, one byte per character. Memory running out is a failure
// to read it (FileError with ENOMEM), not the program's end.
std::string readWholeFile(const std::string& path);

} // namespace kolvex
