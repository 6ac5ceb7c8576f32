#pragma once

#include "files/FileStamp.h"
#include "files/InputFile.h"
#include "viewer/HeldText.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvex {

// A file's content as the viewer shows it (see replaceEarlyZeroCodes), read through the descriptor
// opened for the view and never written or locked. A file of up to kWholeLimit bytes is read
// whole at opening; a larger one block by block as it is looked at, with at most kCachedBlocks
// blocks kept. Every byte handed out was read while the file still was what it was at opening,
// or that with more after it: a file that only grows (the same file, no shorter, whose held text
// reads the same again, as a log is written) is followed, its size growing. Once it has changed
// otherwise (or a read failed), what was not read before stays unreadable, so old and new
// content never mix.
class ViewedFile {
public:
    // Held whole, a file this small costs little memory and little time before the first
    // screen, and changes made to it later cannot reach the view.
    static constexpr std::uint64_t kWholeLimit = std::uint64_t{1} << 20;
    static constexpr std::size_t kBlockSize = std::size_t{256} << 10;
    static constexpr std::size_t kCachedBlocks = 64;

    // Gone: the path names no file any more. Changed and Gone read nothing more, as Unreadable.
    enum class State { Intact, Changed, Gone, Unreadable };

    // Opens path for viewing; FileError when it cannot be opened, or read when it is read whole.
    explicit ViewedFile(const std::string& path);
    // A text held in memory, shown as it is.
    struct InMemory {};
    ViewedFile(std::string content, InMemory);
    ~ViewedFile();
    ViewedFile(const ViewedFile&) = delete;
    ViewedFile& operator=(const ViewedFile&) = delete;

    // The size at opening, or the size it grew to: the view shows that much at most. Any thread.
    std::uint64_t size() const noexcept { return size_.load(); }
    // Whether the whole content is in memory.
    bool held() const noexcept { return whole_.size() == size_.load(); }
    // Whether it has grown since opening. Any thread.
    bool grew() const noexcept { return grew_.load(); }
    // Whether it was opened from a file, which may grow, rather than held in memory.
    bool fromFile() const noexcept { return file_ != nullptr; }

    // The view text from offset up to the end of its block: empty at the end, and where the part
    // was never read and cannot be read any more. Valid until the next call. One thread only.
    std::string_view piece(std::uint64_t offset);

    // As piece(), but only what is held, and the block that lacks what was asked for while it
    // can still be read: the bytes are empty where that block has not been read yet. Never
    // reads, so it never waits on the file system. One thread only, as piece().
    struct HeldPiece {
        std::string_view bytes;
        std::optional<std::uint64_t> missingBlock;
    };
    HeldPiece heldPiece(std::uint64_t offset) const;
    // Keeps the view text of a block read elsewhere through read(), as piece() would have read it.
    // One thread only, as piece().
    void keepBlock(std::uint64_t index, std::string bytes);

    // Where the text that can still be shown ends: the size while the file is intact or held
    // whole, else the end of the last block kept. One thread only, as piece().
    std::uint64_t readableEnd() const noexcept;
    // A copy of the text held, up to end; std::bad_alloc when the memory runs out. One thread
    // only, as piece().
    HeldText heldText(std::uint64_t end) const;

    // Copies up to count bytes of the view text from offset into out without keeping them;
    // fewer at the end, and none once the file has changed or cannot be read. Any thread.
    std::size_t read(std::uint64_t offset, char* out, std::size_t count) const;

    // Compares the file, through the descriptor and through its path, with what it was at
    // opening, and follows it when it has only grown. A change, once seen, stays. May block on
    // the file system. Any thread.
    State check();
    State state() const noexcept { return state_.load(); }
    // The system's reason when the state is Unreadable.
    int readError() const noexcept { return readError_.load(); }
    // Makes the state Unreadable for this reason, unless it has already left Intact: for work on
    // the file that fails outside its reading (memory running out).
    void fail(int error) const noexcept;

    // How much of the text is held: all that can be shown once the file can no longer be read.
    std::uint64_t heldBytes() const noexcept;
    // The memory the content takes now: the text held whole, or the blocks kept.
    std::size_t memoryBytes() const noexcept;

private:
    struct Block {
        std::uint64_t index = 0;
        std::uint64_t lastUse = 0;
        std::string bytes;
    };

    // What a piece of the held text must read as again for the file to have only grown.
    struct Fingerprint {
        std::uint64_t offset = 0;
        std::size_t length = 0;
        std::size_t hash = 0;
    };
    static Fingerprint fingerprintOf(std::uint64_t offset, std::string_view bytes);
    std::size_t readIntact(std::uint64_t offset, char* out, std::size_t count) const;
    // Whether the file, as now stamped, is what it was with more after it: then its size grows.
    bool followGrowth(const FileStamp& now) const;
    void keep(Block& slot, std::uint64_t index);
    // The block, read unless it is kept with more than within bytes.
    const Block* block(std::uint64_t index, std::uint64_t within);
    // A slot for another block: a new one while fewer than kCachedBlocks are kept, else the one
    // used longest ago. Null when the memory runs out.
    Block* freeSlot();

    std::unique_ptr<InputFile> file_;
    // What the file was last seen to be, at opening or after it grew; under stampMutex_.
    mutable FileStamp opened_;
    mutable std::mutex stampMutex_;
    // One look at a growth at a time.
    mutable std::mutex growthMutex_;
    mutable std::atomic<std::uint64_t> size_{0};
    mutable std::atomic<bool> grew_{false};
    std::string whole_;
    bool held_ = true;
    std::vector<Fingerprint> wholePrints_;
    // The blocks kept, by index; under stampMutex_.
    std::map<std::uint64_t, Fingerprint> blockPrints_;
    std::vector<Block> blocks_;
    std::uint64_t uses_ = 0;
    mutable std::atomic<State> state_{State::Intact};
    mutable std::atomic<int> readError_{0};
};

} // namespace kolvex
