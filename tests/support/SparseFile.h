#pragma once

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kolvex::test {

// A file of size bytes that reads as zeros and takes no room on the disk (a hole), made anew at
// path; false when it cannot be made. The tests' large files, sealed or shown at memory speed.
inline bool makeSparseFile(const std::string& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool made = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    return ::close(fd) == 0 && made;
}

} // namespace kolvex::test
