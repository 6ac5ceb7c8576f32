#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kolvex {

// Replaces a file's content without ever losing the former one: the new content is written to a
// new file in the same folder, which takes the former file's place by rename only once it is
// complete and on disk. Until commit() succeeds the former file keeps every byte, and a
// replacement that is destroyed without commit() leaves nothing behind.
class SafeReplacement {
public:
    enum class Check {
        Ok,
        NotWritable, // the file or its folder may not be written (permissions, immutable flag)
        HardLinked,  // the file has other names, which would keep the former content
        NoSpace,     // the folder has too little free space for the new content
    };

    // Resolves the path (a symbolic link is followed: its target gets the new content).
    // Throws FileError when the path names no regular file or cannot be examined.
    explicit SafeReplacement(const std::string& path);
    ~SafeReplacement();
    SafeReplacement(const SafeReplacement&) = delete;
    SafeReplacement& operator=(const SafeReplacement&) = delete;

    // Whether new content of newSize bytes may and can replace the file; asked before writing.
    [[nodiscard]] Check check(std::uint64_t newSize) const;

    // Appends bytes to the new content. Buffered; the buffer is wiped when it is released.
    void write(std::string_view bytes);

    // Makes the new content the file's: flush, sync, the former file's permission bits, owner,
    // group and extended attributes, rename over the former file, sync of the folder. Throws
    // FileError for any failure up to the rename, with the former file untouched. Returns false
    // when only the folder's sync failed: replaced, but not confirmed durable.
    [[nodiscard]] bool commit();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kolvex
