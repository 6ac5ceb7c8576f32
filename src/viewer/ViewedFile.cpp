#include "viewer/ViewedFile.h"

#include "files/FileError.h"
#include "viewer/ViewTextRule.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace kolvex {

namespace {

// A file that keeps changing while it is read whole is shown as last read, with the notice.
constexpr int kWholeReadTries = 3;

} // namespace

ViewedFile::ViewedFile(const std::string& path)
    : file_(std::make_unique<InputFile>(path)), opened_(file_->stamp()), size_(opened_.size),
      held_(size_ <= kWholeLimit || file_->madeByKernel()) {
    if (!held_) {
        return;
    }
    try {
        // Its size says nothing of what reading gives: read to its end, as much as is held whole.
        const bool madeUp = file_->madeByKernel();
        if (madeUp) {
            whole_.resize(kWholeLimit);
            whole_.resize(file_->readAt(0, whole_.data(), whole_.size()));
        }
        for (int attempt = 1; !madeUp; ++attempt) {
            whole_.resize(static_cast<std::size_t>(size_));
            whole_.resize(file_->readAt(0, whole_.data(), whole_.size()));
            const FileStamp now = file_->stamp();
            if (now == opened_ && whole_.size() == size_) {
                break;
            }
            if (attempt == kWholeReadTries) {
                state_ = State::Changed;
                break;
            }
            opened_ = now;
            size_ = now.size;
            if (size_ > kWholeLimit) {
                size_ = whole_.size();
                state_ = State::Changed;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        throw FileError(FileError::Step::Read, path, ENOMEM);
    }
    size_ = whole_.size();
    applyViewTextRule(0, whole_.data(), whole_.size());
}

ViewedFile::ViewedFile(std::string content, InMemory)
    : size_(content.size()), whole_(std::move(content)) {}

ViewedFile::~ViewedFile() = default;

std::string_view ViewedFile::piece(std::uint64_t offset) {
    if (offset >= size_) {
        return {};
    }
    if (held_) {
        return std::string_view(whole_).substr(static_cast<std::size_t>(offset));
    }
    const Block* found = block(offset / kBlockSize);
    if (found == nullptr) {
        return {};
    }
    return std::string_view(found->bytes).substr(static_cast<std::size_t>(offset % kBlockSize));
}

std::size_t ViewedFile::read(std::uint64_t offset, char* out, std::size_t count) const {
    if (offset >= size_) {
        return 0;
    }
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
    if (held_) {
        std::memcpy(out, whole_.data() + offset, count);
        return count;
    }
    return readIntact(offset, out, count);
}

// Reads from the file and keeps the bytes only if the file was still unchanged after reading
// them: a change made before or during the read shows in the stamp.
std::size_t ViewedFile::readIntact(std::uint64_t offset, char* out, std::size_t count) const {
    if (state_ != State::Intact) {
        return 0;
    }
    try {
        const std::size_t got = file_->readAt(offset, out, count);
        if (got != count || file_->stamp() != opened_) {
            State expected = State::Intact;
            state_.compare_exchange_strong(expected, State::Changed);
            return 0;
        }
    } catch (const FileError& failure) {
        fail(failure.error());
        return 0;
    }
    applyViewTextRule(offset, out, count);
    return count;
}

const ViewedFile::Block* ViewedFile::block(std::uint64_t index) {
    ++uses_;
    const auto found = std::find_if(blocks_.begin(), blocks_.end(),
                                    [&](const Block& block) { return block.index == index; });
    if (found != blocks_.end()) {
        found->lastUse = uses_;
        return &*found;
    }
    // Nothing more can be read: the blocks kept stay, as what is shown.
    if (state_ != State::Intact) {
        return nullptr;
    }
    Block* slot = freeSlot();
    if (slot == nullptr) {
        return nullptr;
    }
    const std::uint64_t offset = index * kBlockSize;
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, size_ - offset));
    slot->bytes.resize(kBlockSize);
    const std::size_t got = readIntact(offset, slot->bytes.data(), wanted);
    if (got == 0) {
        slot->index = UINT64_MAX;
        slot->lastUse = 0;
        return nullptr;
    }
    slot->bytes.resize(got);
    slot->index = index;
    slot->lastUse = uses_;
    return slot;
}

ViewedFile::Block* ViewedFile::freeSlot() {
    try {
        if (blocks_.size() < kCachedBlocks) {
            Block* slot = &blocks_.emplace_back();
            slot->bytes.resize(kBlockSize);
            return slot;
        }
    } catch (const std::bad_alloc&) {
        fail(ENOMEM);
        return nullptr;
    }
    return &*std::min_element(blocks_.begin(), blocks_.end(),
                              [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
}

std::string_view ViewedFile::heldPiece(std::uint64_t offset) const {
    if (offset >= size_) {
        return {};
    }
    if (held_) {
        return std::string_view(whole_).substr(static_cast<std::size_t>(offset));
    }
    const std::uint64_t index = offset / kBlockSize;
    const auto found = std::find_if(blocks_.begin(), blocks_.end(),
                                    [&](const Block& block) { return block.index == index; });
    if (found == blocks_.end()) {
        if (!missingBlock_ && state_ == State::Intact) {
            missingBlock_ = index;
        }
        return {};
    }
    return std::string_view(found->bytes).substr(static_cast<std::size_t>(offset % kBlockSize));
}

std::optional<std::uint64_t> ViewedFile::takeMissingBlock() const {
    return std::exchange(missingBlock_, std::nullopt);
}

void ViewedFile::keepBlock(std::uint64_t index, std::string bytes) {
    if (held_ || bytes.empty() || heldPiece(index * kBlockSize).size() != 0) {
        return;
    }
    Block* slot = freeSlot();
    if (slot == nullptr) {
        return;
    }
    slot->bytes = std::move(bytes);
    slot->index = index;
    slot->lastUse = ++uses_;
}

std::uint64_t ViewedFile::readableEnd() const noexcept {
    if (held_ || state_ == State::Intact) {
        return size_;
    }
    std::uint64_t end = 0;
    for (const Block& block : blocks_) {
        if (block.index != UINT64_MAX) {
            end = std::max(end, block.index * kBlockSize + block.bytes.size());
        }
    }
    return end;
}

HeldText ViewedFile::heldText(std::uint64_t end) const {
    std::vector<HeldText::Run> runs;
    if (held_) {
        runs.push_back({0, whole_.substr(0, static_cast<std::size_t>(std::min(end, size_)))});
        return HeldText(size_, std::move(runs));
    }
    std::vector<const Block*> kept;
    for (const Block& block : blocks_) {
        if (block.index != UINT64_MAX && block.index * kBlockSize < end) {
            kept.push_back(&block);
        }
    }
    std::sort(kept.begin(), kept.end(),
              [](const Block* a, const Block* b) { return a->index < b->index; });
    for (const Block* block : kept) {
        const std::uint64_t offset = block->index * kBlockSize;
        const std::string_view bytes =
            std::string_view(block->bytes)
                .substr(0, static_cast<std::size_t>(
                               std::min<std::uint64_t>(block->bytes.size(), end - offset)));
        if (runs.empty() || runs.back().end() != offset) {
            runs.push_back({offset, {}});
        }
        runs.back().bytes.append(bytes);
    }
    return HeldText(size_, std::move(runs));
}

ViewedFile::State ViewedFile::check() {
    if (file_ && state_ == State::Intact) {
        try {
            const std::optional<FileStamp> named = FileStamp::ofPath(file_->path());
            if (file_->stamp() != opened_ || named != opened_) {
                State expected = State::Intact;
                state_.compare_exchange_strong(expected, named ? State::Changed : State::Gone);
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

std::size_t ViewedFile::memoryBytes() const noexcept {
    std::size_t total = whole_.capacity();
    for (const Block& block : blocks_) {
        total += block.bytes.capacity();
    }
    return total;
}

} // namespace kolvex
