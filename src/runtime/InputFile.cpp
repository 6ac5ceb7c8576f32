/*
 * Opens a path read-only, accepts it only if the descriptor turns out to be a regular file, and
 * then serves its bytes in sequence or from given offsets. Both read loops gather short reads
 * until the buffer is full or the file ends, and turn errors into FileError. readWholeFile builds
 * on the sequential one: a read of the measured size, then chunks until a read returns nothing.
 */
#include "runtime/InputFile.h"

#include "runtime/FileError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvex {

InputFile::InputFile(const std::string& path) : path_(path) {
    // O_NONBLOCK: a FIFO or device put in a regular file's place must not hang the window.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        throw FileError(FileError::Step::Open, path_, errno);
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // A constructor that throws runs no destructor, so the descriptor is closed by hand; errno
        // is saved first because close may change it.
        const int error = errno;
        ::close(fd_);
        throw FileError(FileError::Step::Status, path_, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw FileError(FileError::Step::Open, path_, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    // The size at opening only: the file may grow or shrink later, so the reads go by what the
    // system returns.
    size_ = static_cast<std::uint64_t>(st.st_size);
}

InputFile::~InputFile() {
    ::close(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t capacity) {
    std::size_t total = 0;
    while (total < capacity) {
        const ssize_t got = ::read(fd_, buffer + total, capacity - total);
        if (got < 0) {
            // A signal came before any byte was read, so the same request is repeated.
            if (errno == EINTR) {
                continue;
            }
            throw FileError(FileError::Step::Read, path_, errno);
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

std::size_t InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const {
    std::size_t total = 0;
    while (total < capacity) {
        const ssize_t got = ::pread(fd_, buffer + total, capacity - total,
                                    static_cast<off_t>(offset + total));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(FileError::Step::Read, path_, errno);
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

FileStamp InputFile::stamp() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        throw FileError(FileError::Step::Status, path_, errno);
    }
    return FileStamp::of(st);
}

std::string readWholeFile(const std::string& path) {
    InputFile file(path);
    std::string content(file.size(), '\0');
    const std::size_t got = file.read(content.data(), content.size());
    // If the file shrank after it was measured, this cuts off the zero characters that were never
    // filled.
    content.resize(got);
    // A file that grew since it was measured is read to its end.
    char chunk[65536];
    while (const std::size_t more = file.read(chunk, sizeof chunk)) {
        content.append(chunk, more);
    }
    return content;
}

} // namespace kolvex
