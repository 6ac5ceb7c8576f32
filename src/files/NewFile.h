#pragma once

#include "files/Descriptor.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kolvex {

// The file the new content is written to, in the folder of the file it is to replace, readable
// by its owner alone: unnamed where the file system can make such files, so that a crash leaves
// nothing behind, else made under a hidden name. Its room is reserved a step ahead of the
// writing, its content written back in steps, and it is closed and checked before it is given
// its name. Until it takes the file's place, drop() (and the destructor) removes it; every byte
// of content it was given is wiped from memory when it is released.
class NewFile {
public:
    // folder, and the file's name there (for the hidden names) and its path (for errors), are
    // borrowed for as long as this lives; everyStep is asked before each step of writeback, so
    // that what the writing must not outlast (another program's claim on the file) ends it, by
    // throwing.
    NewFile(int folder, const std::string& name, const std::string& path,
            std::function<void()> everyStep);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // About size bytes are to come: room for them is reserved ahead, and the buffer made no
    // larger. Asked before writing.
    void reserve(std::uint64_t size) { reserved_ = size; }
    // Appends the pieces in order; buffered, but large pieces with nothing waiting before them
    // are written at once from the caller's memory. Throws FileError.
    void write(std::span<const std::string_view> pieces);
    // Writes what the buffer holds and cuts off the room not taken. Throws FileError.
    void finishWriting();
    // Throws FileError (Sync).
    void sync();
    // Closes the descriptor the content was written through, which some network and FUSE file
    // systems store only then, and checks that all of it is there; the file stays held through a
    // descriptor that only reads. Throws FileError.
    void closeWritten();
    // Gives an unnamed file a hidden name beside the file; nothing for a named one.
    void linkIn();

    int fd() const noexcept { return fd_.get(); }
    // Its name in the folder; empty while it has none.
    const std::string& hiddenName() const noexcept { return hidden_; }
    // It has the file's name now: what stands under the hidden name, whose name this gives
    // back, is not its to remove.
    std::string renamed() noexcept { return std::exchange(hidden_, {}); }
    void close() noexcept { fd_.reset(); }

    // Closes and removes it; one that cannot be removed is kept as leftBehind(), with the
    // system's reason.
    void drop() noexcept;
    const std::string& leftBehind() const noexcept { return leftBehind_; }
    int leftBehindError() const noexcept { return leftBehindError_; }
    void clearLeftBehind() noexcept { leftBehind_.clear(); }
    void wipeBuffer() noexcept;

private:
    void create();
    void flush();
    void reserveFor(std::uint64_t end);
    void startWriteback(std::size_t written);

    int folder_;
    const std::string& name_;
    const std::string& path_;
    std::function<void()> everyStep_;
    Descriptor fd_;
    std::string buffer_;
    bool bufferMade_ = false;
    std::uint64_t written_ = 0;     // bytes in the file
    std::uint64_t writtenBack_ = 0; // of them, asked to be written back
    std::uint64_t reserved_ = 0;    // room asked for
    std::uint64_t reservedTo_ = 0;  // of it, reserved so far
    std::string hidden_;
    std::string leftBehind_;
    int leftBehindError_ = 0;
};

} // namespace kolvex
