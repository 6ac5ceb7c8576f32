/*
 * Reads a regular file through a descriptor of its own and holds it to the size measured at the
 * start. read() advances offset_, while readAt() leaves it alone; both use pread, so duplicated
 * descriptors do not disturb each other's position. readWholeFile uses read()'s check at the end
 * to get exactly the measured content or an exception.
 */
#include "files/InputFile.h"

#include "files/FileChanged.h"
#include "files/FileError.h"
#include "files/FullIo.h"
#include "files/KernelFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <stdexcept>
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
        // close may overwrite errno. The destructor does not run when a constructor throws, so the
        // descriptor is closed by hand.
        const int error = errno;
        ::close(fd_);
        throw FileError(FileError::Step::Status, path_, error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw FileError(FileError::Step::Open, path_, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

// The caller still owns fd and closes it.
InputFile::InputFile(int fd, std::uint64_t size, std::string path)
    : path_(std::move(path)), fd_(::fcntl(fd, F_DUPFD_CLOEXEC, 0)), size_(size) {
    if (fd_ < 0) {
        throw FileError(FileError::Step::Open, path_, errno);
    }
}

InputFile::~InputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), size_(other.size_), offset_(other.offset_) {
    // Leaves the moved-from object nothing to close.
    other.fd_ = -1;
}

std::size_t InputFile::read(char* buffer, std::size_t capacity) {
    // offset_ never exceeds size_, so the subtraction cannot wrap. With size 10 and capacity 4,
    // successive calls want 4, 4 and 2 bytes.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(capacity, size_ - offset_));
    const std::size_t total = readFully(fd_, buffer, wanted, offset_, path_);
    if (total < wanted) { // the end before the measured size: the file was cut meanwhile
        throw FileChanged(path_);
    }
    offset_ += total;
    // A caller that asks for exactly what remains skips this probe; growth then shows only on a
    // further call.
    if (offset_ == size_ && total < capacity) {
        // Asked for more than there is: the end must be where it was measured.
        char probe;
        if (readFully(fd_, &probe, 1, offset_, path_) > 0) {
            throw FileChanged(path_);
        }
    }
    return total;
}

// Not held to the measured size: bytes added since can be returned, and a short result does not
// throw.
std::size_t InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t capacity) const {
    return readFully(fd_, buffer, capacity, offset, path_);
}

bool InputFile::madeByKernel() const {
    return kolvex::madeByKernel(fd_);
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
    try {
        std::string content(file.size(), '\0');
        // One more than the size makes read() probe for growth: for 100 bytes it asks for 101,
        // stores 100 and tests offset 100. The extra byte is never written to the string.
        content.resize(file.read(content.data(), content.size() + 1));
        return content;
    } catch (const std::bad_alloc&) {
        throw FileError(FileError::Step::Read, path, ENOMEM);
    } catch (const std::length_error&) {
        throw FileError(FileError::Step::Read, path, ENOMEM);
    }
}

} // namespace kolvex
