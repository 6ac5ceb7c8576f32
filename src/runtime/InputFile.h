#pragma once

#include <cstddef>
#include "runtime/FileStamp.h"

#include <cstdint>
#include <string>

namespace kolvex {

// A regular file opened for reading raw bytes. Every failure throws FileError with the path.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    std::uint64_t size() const noexcept { return size_; }

    // Reads up to capacity bytes; fewer only at the end of the file, 0 once it is reached.
    std::size_t read(char* buffer, std::size_t capacity);

    // Reads up to capacity bytes from offset without moving the position of read(); fewer only at
    // the end of the file. Safe to call from several threads at once.
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const;

    // The file as it stands now, measured through the descriptor.
    FileStamp stamp() const;

    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// The whole content of a regular file, one byte per character.
std::string readWholeFile(const std::string& path);

} // namespace kolvex
