/*
 * Serves a file's text from two stores: whole_, filled once by the constructor, and a bounded
 * cache of blocks for what lies beyond it. piece() loads missing blocks itself, while heldPiece()
 * and keepBlock() let another thread do the reading through read(). File bytes for read() and
 * block() pass through readIntact(), which hands them on only if the stamp taken afterwards still
 * agrees. followGrowth() tells appending from other changes by reading again what the fingerprints
 * cover. The state leaves Intact at most once; blocks_ belongs to one thread, while stampMutex_
 * guards opened_ and blockPrints_.
 */
#include "viewer/ViewedFile.h"

#include "files/FileError.h"
#include "viewer/ZeroCodes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

namespace kolvex {

namespace {

// A file that keeps changing while it is read whole is shown as last read, with the notice.
constexpr int kWholeReadTries = 3;

bool sameFile(const FileStamp& a, const FileStamp& b) {
    return a.device == b.device && a.inode == b.inode;
}

} // namespace

// The initializers build on each other in the order the members are declared: the stamp needs
// file_, size_ needs the stamp, and held_ needs both size_ and file_.
ViewedFile::ViewedFile(const std::string& path)
    : file_(std::make_unique<InputFile>(path)), opened_(file_->stamp()), size_(opened_.size),
      held_(size_ <= kWholeLimit || file_->madeByKernel()) {
    if (!held_) {
        return;
    }
    std::uint64_t size = size_;
    try {
        // Its size says nothing of what reading gives: read to its end, as much as is held whole.
        const bool madeUp = file_->madeByKernel();
        if (madeUp) {
            // At most kWholeLimit bytes are asked for, and the text is then cut to what came.
            whole_.resize(kWholeLimit);
            whole_.resize(file_->readAt(0, whole_.data(), whole_.size()));
        }
        for (int attempt = 1; !madeUp; ++attempt) {
            whole_.resize(static_cast<std::size_t>(size));
            whole_.resize(file_->readAt(0, whole_.data(), whole_.size()));
            const FileStamp now = file_->stamp();
            // The stamp is taken after the read, so an equal one and a full count mean that the
            // bytes belong to one state of the file. Otherwise the new stamp becomes the one to
            // match on the next try.
            if (now == opened_ && whole_.size() == size) {
                break;
            }
            if (attempt == kWholeReadTries) {
                state_ = State::Changed;
                break;
            }
            opened_ = now;
            size = now.size;
            // Grown too large to be held whole while it was being read: the bytes of the last read
            // are shown, marked as changed.
            if (size > kWholeLimit) {
                state_ = State::Changed;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        throw FileError(FileError::Step::Read, path, ENOMEM);
    }
    // The bytes that came count, not the stamped size, so held() is true from here until the file
    // grows.
    size_ = whole_.size();
    replaceEarlyZeroCodes(0, whole_.data(), whole_.size());
    for (std::size_t at = 0; at < whole_.size(); at += kBlockSize) {
        // Taken after the zero codes are replaced, as followGrowth() replaces them too before
        // comparing. A text of 600 KiB gives three prints, of 256, 256 and 88 KiB.
        wholePrints_.push_back(fingerprintOf(at, std::string_view(whole_).substr(at, kBlockSize)));
    }
}

// size_ is declared before whole_, so the size is taken before the content is moved away. Without
// a file_, check() has nothing to compare and the state stays as it is.
ViewedFile::ViewedFile(std::string content, InMemory)
    : size_(content.size()), whole_(std::move(content)) {}

ViewedFile::~ViewedFile() = default;

ViewedFile::Fingerprint ViewedFile::fingerprintOf(std::uint64_t offset, std::string_view bytes) {
    return {offset, bytes.size(), std::hash<std::string_view>{}(bytes)};
}

std::string_view ViewedFile::piece(std::uint64_t offset) {
    if (offset >= size_) {
        return {};
    }
    if (offset < whole_.size()) {
        return std::string_view(whole_).substr(static_cast<std::size_t>(offset));
    }
    // Reached for a large file, or for the part a small one has gained. With 300 KiB in whole_,
    // offset 300 KiB lies in block 1, 44 KiB into it.
    const Block* found = block(offset / kBlockSize, offset % kBlockSize);
    if (found == nullptr) {
        return {};
    }
    const std::string_view bytes(found->bytes);
    // A kept block can be shorter than the offset asks for; substr() would throw past its end, so
    // the start is clamped and the piece comes out empty.
    return bytes.substr(std::min(bytes.size(), static_cast<std::size_t>(offset % kBlockSize)));
}

std::size_t ViewedFile::read(std::uint64_t offset, char* out, std::size_t count) const {
    // Read once, since another thread may raise size_ between the test and the subtraction.
    const std::uint64_t size = size_;
    if (offset >= size) {
        return 0;
    }
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
    std::size_t copied = 0;
    if (offset < whole_.size()) {
        copied = std::min(count, static_cast<std::size_t>(whole_.size() - offset));
        std::memcpy(out, whole_.data() + offset, copied);
    }
    if (copied == count) {
        return count;
    }
    const std::size_t got = readIntact(offset + copied, out + copied, count - copied);
    // All or nothing: if the part after whole_ cannot be had, the bytes already copied are not
    // reported either.
    return got == 0 ? 0 : copied + got;
}

// Reads from the file and keeps the bytes only if the file was still unchanged after reading
// them, or had only grown: a change made before or during the read shows in the stamp.
std::size_t ViewedFile::readIntact(std::uint64_t offset, char* out, std::size_t count) const {
    if (state_ != State::Intact) {
        return 0;
    }
    try {
        const std::size_t got = file_->readAt(offset, out, count);
        // A short read counts as a change, because count was limited to the known size.
        if (got != count || !followGrowth(file_->stamp())) {
            State expected = State::Intact;
            // Replaces Intact only, so a state set meanwhile by another thread is kept.
            state_.compare_exchange_strong(expected, State::Changed);
            return 0;
        }
    } catch (const FileError& failure) {
        fail(failure.error());
        return 0;
    }
    replaceEarlyZeroCodes(offset, out, count);
    return count;
}

bool ViewedFile::followGrowth(const FileStamp& now) const {
    // Taken before stampMutex_, which is then held only briefly: the reading below does not make
    // keep() or freeSlot() wait for the file system.
    const std::lock_guard growing(growthMutex_);
    std::vector<Fingerprint> prints = wholePrints_;
    {
        const std::lock_guard lock(stampMutex_);
        if (now == opened_) {
            return true;
        }
        // Growth must be strict: a new stamp with the same size means that the file was touched in
        // some other way.
        if (!sameFile(now, opened_) || now.size <= opened_.size) {
            return false;
        }
        for (const auto& [index, print] : blockPrints_) {
            prints.push_back(print);
        }
    }
    // What is held reads the same again: the file was written after its end, not over it.
    std::string again;
    for (const Fingerprint& print : prints) {
        again.resize(print.length);
        // Reads through file_ directly, since readIntact() would call back here and lock
        // growthMutex_ a second time. A FileError passes to the caller, which turns it into
        // Unreadable.
        if (file_->readAt(print.offset, again.data(), again.size()) != again.size()) {
            return false;
        }
        replaceEarlyZeroCodes(print.offset, again.data(), again.size());
        if (fingerprintOf(print.offset, again).hash != print.hash) {
            return false;
        }
    }
    const std::lock_guard lock(stampMutex_);
    opened_ = now;
    size_ = now.size;
    grew_ = true;
    return true;
}

// Expects the block to start before size_, as piece() has checked; otherwise the subtraction for
// wanted would wrap. In a file of 1100 KiB, block 4 starts at 1024 KiB and wanted is 76 KiB.
const ViewedFile::Block* ViewedFile::block(std::uint64_t index, std::uint64_t within) {
    ++uses_;
    const auto found = std::find_if(blocks_.begin(), blocks_.end(),
                                    [&](const Block& block) { return block.index == index; });
    // A block kept short, at the end of a file that has grown since, is read again.
    if (found != blocks_.end() && (found->bytes.size() > within || state_ != State::Intact)) {
        found->lastUse = uses_;
        return &*found;
    }
    // Nothing more can be read: the blocks kept stay, as what is shown.
    if (state_ != State::Intact) {
        return nullptr;
    }
    const std::uint64_t offset = index * kBlockSize;
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size_ - offset));
    if (found != blocks_.end()) {
        // Read aside, so that the shorter block stays if the file changed meanwhile.
        std::string bytes;
        try {
            bytes.resize(wanted);
        } catch (const std::bad_alloc&) {
            fail(ENOMEM);
            return nullptr;
        }
        bytes.resize(readIntact(offset, bytes.data(), wanted));
        // A failed read gives an empty string, so the shorter block stays in use.
        if (bytes.size() <= found->bytes.size()) {
            return &*found;
        }
        found->bytes = std::move(bytes);
        keep(*found, index);
        return &*found;
    }
    Block* slot = freeSlot();
    if (slot == nullptr) {
        return nullptr;
    }
    slot->bytes.resize(kBlockSize);
    const std::size_t got = readIntact(offset, slot->bytes.data(), wanted);
    if (got == 0) {
        // The slot stays marked empty, and its lastUse of 0 makes it the first choice for reuse
        // once the cache is full.
        slot->index = UINT64_MAX;
        slot->lastUse = 0;
        return nullptr;
    }
    slot->bytes.resize(got);
    keep(*slot, index);
    return slot;
}

// The slot holds the block's bytes now: what a growth must find again.
void ViewedFile::keep(Block& slot, std::uint64_t index) {
    // blocks_ needs no lock here, but another thread may be going through blockPrints_ in
    // followGrowth().
    const std::lock_guard lock(stampMutex_);
    slot.index = index;
    slot.lastUse = uses_;
    blockPrints_[index] = fingerprintOf(index * kBlockSize, slot.bytes);
}

ViewedFile::Block* ViewedFile::freeSlot() {
    try {
        if (blocks_.size() < kCachedBlocks) {
            // Adding a slot may move the others, so pointers and views into blocks_ taken earlier
            // no longer hold.
            Block* slot = &blocks_.emplace_back();
            // UINT64_MAX marks a slot without a block; the methods that go through the blocks skip
            // it.
            slot->index = UINT64_MAX;
            slot->bytes.resize(kBlockSize);
            return slot;
        }
    } catch (const std::bad_alloc&) {
        fail(ENOMEM);
        return nullptr;
    }
    Block* slot =
        &*std::min_element(blocks_.begin(), blocks_.end(),
                           [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
    const std::lock_guard lock(stampMutex_);
    // Bytes that are dropped need not read the same again, so their print goes with them.
    blockPrints_.erase(slot->index);
    slot->index = UINT64_MAX;
    return slot;
}

ViewedFile::HeldPiece ViewedFile::heldPiece(std::uint64_t offset) const {
    if (offset >= size_) {
        return {};
    }
    if (offset < whole_.size()) {
        return {std::string_view(whole_).substr(static_cast<std::size_t>(offset)), std::nullopt};
    }
    const std::uint64_t index = offset / kBlockSize;
    const auto found = std::find_if(blocks_.begin(), blocks_.end(),
                                    [&](const Block& block) { return block.index == index; });
    HeldPiece held;
    // A block kept short, at the end of a file that has grown since, is missing its end.
    if (found == blocks_.end() || found->bytes.size() <= offset % kBlockSize) {
        // Once the file is no longer intact no block is named as missing, since reading it would
        // give nothing.
        if (state_ == State::Intact) {
            held.missingBlock = index;
        }
        if (found == blocks_.end()) {
            return held;
        }
    }
    const std::string_view bytes(found->bytes);
    held.bytes =
        bytes.substr(std::min(bytes.size(), static_cast<std::size_t>(offset % kBlockSize)));
    return held;
}

void ViewedFile::keepBlock(std::uint64_t index, std::string bytes) {
    // Blocks that lie wholly inside whole_ are not needed. With 600 KiB held, blocks 0 and 1 are
    // ignored, but block 2, which ends at 768 KiB, is kept.
    if (bytes.empty() || (index + 1) * kBlockSize <= whole_.size()) {
        return;
    }
    // Kept already, or kept shorter before the file grew.
    const auto found = std::find_if(blocks_.begin(), blocks_.end(),
                                    [&](const Block& block) { return block.index == index; });
    if (found != blocks_.end() && found->bytes.size() >= bytes.size()) {
        return;
    }
    Block* slot = found != blocks_.end() ? &*found : freeSlot();
    if (slot == nullptr) {
        return;
    }
    slot->bytes = std::move(bytes);
    ++uses_;
    keep(*slot, index);
}

std::uint64_t ViewedFile::readableEnd() const noexcept {
    if (held() || state_ == State::Intact) {
        return size_;
    }
    // Blocks may have gaps between them, so text before this end can still be unreadable.
    std::uint64_t end = whole_.size();
    for (const Block& block : blocks_) {
        if (block.index != UINT64_MAX) {
            end = std::max(end, block.index * kBlockSize + block.bytes.size());
        }
    }
    return end;
}

HeldText ViewedFile::heldText(std::uint64_t end) const {
    const std::uint64_t size = size_;
    std::vector<HeldText::Run> runs;
    if (!whole_.empty()) {
        runs.push_back({0, whole_.substr(0, static_cast<std::size_t>(std::min(end, size)))});
    }
    std::vector<const Block*> kept;
    for (const Block& block : blocks_) {
        if (block.index != UINT64_MAX && block.index * kBlockSize < end) {
            kept.push_back(&block);
        }
    }
    // Slots are filled in order of use, but the joining below needs rising offsets.
    std::sort(kept.begin(), kept.end(),
              [](const Block* a, const Block* b) { return a->index < b->index; });
    for (const Block* block : kept) {
        const std::uint64_t offset = block->index * kBlockSize;
        std::string_view bytes = std::string_view(block->bytes)
                                     .substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                    block->bytes.size(), end - offset)));
        // A block over the end of the text held whole adds what lies after it.
        if (!runs.empty() && runs.back().end() >= offset) {
            // Neighbouring blocks join too, with known 0. After 600 KiB of whole_, block 2 starts
            // at 512 KiB, so its first 88 KiB are skipped. A gap starts a new run.
            const std::uint64_t known = runs.back().end() - offset;
            runs.back().bytes.append(
                bytes.substr(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(known))));
            continue;
        }
        runs.push_back({offset, std::string(bytes)});
    }
    return HeldText(size, std::move(runs));
}

ViewedFile::State ViewedFile::check() {
    if (file_ && state_ == State::Intact) {
        try {
            const std::optional<FileStamp> named = FileStamp::ofPath(file_->path());
            const FileStamp now = file_->stamp();
            if (!named) {
                State expected = State::Intact;
                state_.compare_exchange_strong(expected, State::Gone);
            } else if (!sameFile(*named, now) || !followGrowth(now)) {
                State expected = State::Intact;
                state_.compare_exchange_strong(expected, State::Changed);
            }
        } catch (const FileError& failure) {
            fail(failure.error());
        }
    }
    return state_;
}

void ViewedFile::fail(int error) const noexcept {
    // The reason first, so that whoever sees the state sees it.
    if (state_ == State::Intact) {
        readError_ = error;
        State expected = State::Intact;
        state_.compare_exchange_strong(expected, State::Unreadable);
    }
}

std::uint64_t ViewedFile::heldBytes() const noexcept {
    std::uint64_t held = whole_.size();
    for (const Block& block : blocks_) {
        const std::uint64_t offset = block.index * kBlockSize;
        if (block.index != UINT64_MAX && offset + block.bytes.size() > whole_.size()) {
            // Only what reaches past whole_ is added. With 600 KiB there and 200 KiB in block 2,
            // which ends at 712 KiB, that is 112 KiB.
            held += offset + block.bytes.size() - std::max<std::uint64_t>(offset, whole_.size());
        }
    }
    return held;
}

std::size_t ViewedFile::memoryBytes() const noexcept {
    // Capacities rather than lengths, so room reserved but unused counts; fingerprints and the
    // slots themselves do not.
    std::size_t total = whole_.capacity();
    for (const Block& block : blocks_) {
        total += block.bytes.capacity();
    }
    return total;
}

} // namespace kolvex
