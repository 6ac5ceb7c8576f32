#include "files/FullIo.h"

#include "files/FileError.h"

#include <array>
#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>

namespace kolvex {

// A call for each piece of some tens of kilobytes costs more than copying it: up to 64 a call.
void writeFully(int fd, std::span<const std::string_view> pieces, const std::string& path) {
    constexpr int kMostPerCall = 64;
    std::size_t piece = 0;
    std::size_t done = 0; // of pieces[piece]
    for (;;) {
        std::array<iovec, kMostPerCall> batch{};
        int count = 0;
        for (std::size_t i = piece; i < pieces.size() && count < kMostPerCall; ++i) {
            const std::size_t from = i == piece ? done : 0;
            if (pieces[i].size() > from) {
                batch[static_cast<std::size_t>(count++)] = {
                    const_cast<char*>(pieces[i].data() + from), pieces[i].size() - from};
            }
        }
        if (count == 0) {
            return;
        }
        const ssize_t written = ::writev(fd, batch.data(), count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(FileError::Step::Write, path, errno);
        }
        if (written == 0) {
            // A write that makes no progress would loop for ever.
            throw FileError(FileError::Step::Write, path, EIO);
        }
        // A short write may stop anywhere: on from the first byte not written.
        for (auto left = static_cast<std::size_t>(written); left > 0;) {
            const std::size_t rest = pieces[piece].size() - done;
            if (left < rest) {
                done += left;
                break;
            }
            left -= rest;
            ++piece;
            done = 0;
        }
    }
}

std::size_t readFully(int fd, char* buffer, std::size_t count, std::uint64_t offset,
                      const std::string& path) {
    std::size_t total = 0;
    while (total < count) {
        const ssize_t got =
            ::pread(fd, buffer + total, count - total, static_cast<off_t>(offset + total));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(FileError::Step::Read, path, errno);
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

} // namespace kolvex
