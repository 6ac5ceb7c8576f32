/*
 * Reduces a stat result to a comparable stamp; the nanoseconds can tell apart writes within one
 * second.
 */
#include "files/FileStamp.h"

#include <sys/stat.h>

namespace kolvex {

FileStamp FileStamp::of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size), status.st_mtim.tv_sec,
            status.st_mtim.tv_nsec};
}

std::optional<FileStamp> FileStamp::ofPath(const std::string& path) {
    struct stat status {};
    // Follows symbolic links; any failure, not only a missing file, gives nothing.
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return of(status);
}

} // namespace kolvex
