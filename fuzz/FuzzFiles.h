#pragma once

#include "format/SealedFormat.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kolvex::fuzz {

// A property that must hold; a failure is a crash the fuzzer keeps the input of.
inline void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// A folder of the target's own, in memory where there is one; made once, removed at exit.
inline const std::string& folder() {
    static const std::string made = [] {
        std::string pattern = (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                              std::string("/kolvex-fuzz-XXXXXX");
        require(::mkdtemp(pattern.data()) != nullptr);
        return pattern;
    }();
    static const bool removedAtExit = std::atexit([] { ::rmdir(folder().c_str()); }) == 0;
    (void)removedAtExit;
    return made;
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    require(fd >= 0);
    require(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    require(::close(fd) == 0);
}

inline bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// A sealed file as the reader must see it, worked out the plain way: the header is the first
// line's first 24 characters at most, the body every later character but the line ends.
struct SealedParts {
    std::string header;
    std::string body;
};

inline SealedParts sealedParts(const std::string& file) {
    SealedParts parts;
    std::size_t at = 0;
    while (at < file.size() && at < kHeaderLength && !isLineEnd(file[at])) {
        parts.header.push_back(file[at++]);
    }
    for (; at < file.size(); ++at) {
        if (!isLineEnd(file[at])) {
            parts.body.push_back(file[at]);
        }
    }
    return parts;
}

} // namespace kolvex::fuzz
