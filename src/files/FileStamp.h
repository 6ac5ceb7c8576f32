#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct stat;

namespace kolvex {

// What tells one state of a file from another: which file it is, its size and when its content
// last changed.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    static FileStamp of(const struct stat& status);
    // The file that path names now; nothing when it names none.
    static std::optional<FileStamp> ofPath(const std::string& path);

    bool operator==(const FileStamp&) const = default;
};

} // namespace kolvex
