#include "cli/PasswordLine.h"

#include "runtime/Wipe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvex::cli {
namespace {

constexpr std::size_t kBlock = 65536;

// How the bytes read past the line are left for whoever reads the descriptor on.
enum class Leaving {
    Nothing,  // ours alone, or it can neither seek nor be looked into
    SeekBack, // given back by seeking
    Copy,     // a pipe: its bytes are copied (tee), and only the line's are then read
    Peek,     // a socket: its bytes are looked at, and only the line's are then read
};

Leaving leavingOf(int fd, bool shared) {
    struct stat status {};
    if (!shared || ::fstat(fd, &status) != 0) {
        return Leaving::Nothing;
    }
    if (S_ISFIFO(status.st_mode)) {
        return Leaving::Copy;
    }
    if (S_ISSOCK(status.st_mode)) {
        return Leaving::Peek;
    }
    return ::lseek(fd, 0, SEEK_CUR) >= 0 ? Leaving::SeekBack : Leaving::Nothing;
}

// Reads count bytes, fewer only at the end of input; false with errno on a failed read.
bool readExactly(int fd, char* buffer, std::size_t count) {
    while (count > 0) {
        const ssize_t got = ::read(fd, buffer, count);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0;
        }
        buffer += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

struct CopyPipe {
    int ends[2] = {-1, -1};
    ~CopyPipe() {
        for (const int end : ends) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
};

// Up to size of fd's next bytes into block; where the bytes are copied or looked at, they stay
// in fd.
ssize_t look(int fd, Leaving leaving, const CopyPipe& copy, char* block, std::size_t size) {
    switch (leaving) {
    case Leaving::Copy: {
        const ssize_t copied = ::tee(fd, copy.ends[1], size, 0);
        if (copied > 0 && !readExactly(copy.ends[0], block, static_cast<std::size_t>(copied))) {
            return -1;
        }
        return copied;
    }
    case Leaving::Peek:
        return ::recv(fd, block, size, MSG_PEEK);
    case Leaving::Nothing:
    case Leaving::SeekBack:
        break;
    }
    return ::read(fd, block, size);
}

// Takes the first used of the looked bytes from fd, leaving the rest of them there.
bool take(int fd, Leaving leaving, char* block, std::size_t used, std::size_t looked) {
    switch (leaving) {
    case Leaving::Copy:
    case Leaving::Peek:
        return readExactly(fd, block, used);
    case Leaving::SeekBack:
        return used == looked || ::lseek(fd, -static_cast<off_t>(looked - used), SEEK_CUR) >= 0;
    case Leaving::Nothing:
        break;
    }
    return true;
}

} // namespace

LineRead readPasswordLine(int fd, bool shared, std::string& line) {
    line.clear();
    line.reserve(kLongestPasswordLine + 1); // grown at once: no copy of it left where it grew from
    std::string block(kBlock, '\0');
    const WipeOnExit wipeBlock(block);
    const Leaving leaving = leavingOf(fd, shared);
    CopyPipe copy;
    if (leaving == Leaving::Copy && ::pipe2(copy.ends, O_CLOEXEC) != 0) {
        return LineRead::Failed;
    }
    for (;;) {
        const std::size_t size = std::min(block.size(), kLongestPasswordLine + 1 - line.size());
        const ssize_t got = look(fd, leaving, copy, block.data(), size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return LineRead::Failed;
        }
        if (got == 0) {
            return LineRead::Whole;
        }
        const auto looked = static_cast<std::size_t>(got);
        const auto* end = static_cast<const char*>(std::memchr(block.data(), '\n', looked));
        const std::size_t used =
            end == nullptr ? looked : static_cast<std::size_t>(end - block.data()) + 1;
        line.append(block.data(), end == nullptr ? used : used - 1);
        if (!take(fd, leaving, block.data(), used, looked)) {
            return LineRead::Failed;
        }
        if (end != nullptr) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return LineRead::Whole;
        }
        if (line.size() > kLongestPasswordLine) {
            return LineRead::TooLong;
        }
    }
}

} // namespace kolvex::cli
