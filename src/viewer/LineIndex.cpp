#include "viewer/LineIndex.h"

#include "runtime/LineEnds.h"
#include "viewer/TabStops.h"

#include <algorithm>

namespace kolvex {

LineIndex::LineIndex() {
    fresh_.push_back(last_);
    publish();
}

void LineIndex::add(const char* data, std::size_t size) {
    // Most bytes are neither line ends nor tabs, and this is all the index's work.
    LineEndFinder finder(data, size, LineEndFinder::Tabs::Found);
    for (std::size_t i = 0; i < size;) {
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            if (data[i] == '\n') {
                lineStartsAt(offset_ + i + 1);
                ++i;
                continue;
            }
            lineStartsAt(offset_ + i);
        }
        const std::size_t special = finder.next(i);
        column_ += special - i;
        if (special == size) {
            break;
        }
        const char c = data[special];
        if (c == '\n') {
            lineStartsAt(offset_ + special + 1);
        } else if (c == '\r') {
            afterCarriageReturn_ = true;
        } else {
            column_ = nextTabStop(column_);
        }
        i = special + 1;
    }
    offset_ += size;
    publish();
}

void LineIndex::finish() {
    if (afterCarriageReturn_) {
        afterCarriageReturn_ = false;
        lineStartsAt(offset_);
    }
    widest_ = std::max(widest_, column_);
    publish();
    const std::lock_guard lock(mutex_);
    finished_ = true;
}

void LineIndex::resume() {
    const std::lock_guard lock(mutex_);
    finished_ = false;
}

void LineIndex::lineStartsAt(std::uint64_t offset) {
    widest_ = std::max(widest_, column_);
    column_ = 0;
    const std::uint64_t line = lines_++;
    if (line - last_.line >= kLinesPerCheckpoint || offset - last_.offset >= kBytesPerCheckpoint)
        [[unlikely]] {
        last_ = {line, offset};
        fresh_.push_back(last_);
    }
}

// Hands what the scan found to the readers; the line in progress counts from where it starts.
void LineIndex::publish() {
    const std::lock_guard lock(mutex_);
    for (const Checkpoint& checkpoint : fresh_) {
        if (count_ % kChunkEntries == 0) {
            chunks_.push_back(std::make_unique<Checkpoint[]>(kChunkEntries));
        }
        chunks_.back()[count_ % kChunkEntries] = checkpoint;
        ++count_;
    }
    fresh_.clear();
    publishedLines_ = lines_;
    publishedWidest_ = std::max(widest_, column_);
    publishedBytes_ = offset_;
}

// The checkpoints rise in line and offset alike: the last one that below accepts.
template <typename Below> LineIndex::Checkpoint LineIndex::lastWhere(Below below) const {
    const std::lock_guard lock(mutex_);
    const auto at = [&](std::size_t i) -> const Checkpoint& {
        return chunks_[i / kChunkEntries][i % kChunkEntries];
    };
    // The first checkpoint, line 0 at offset 0, is below anything.
    std::size_t low = 0;
    std::size_t high = count_;
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (below(at(middle))) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return at(low);
}

LineIndex::Checkpoint LineIndex::checkpointBefore(std::uint64_t line) const {
    return lastWhere([line](const Checkpoint& checkpoint) { return checkpoint.line <= line; });
}

LineIndex::Checkpoint LineIndex::checkpointAtOffset(std::uint64_t offset) const {
    return lastWhere(
        [offset](const Checkpoint& checkpoint) { return checkpoint.offset <= offset; });
}

std::uint64_t LineIndex::lineCount() const {
    const std::lock_guard lock(mutex_);
    return publishedLines_;
}

std::uint64_t LineIndex::widestColumns() const {
    const std::lock_guard lock(mutex_);
    return publishedWidest_;
}

std::uint64_t LineIndex::scannedBytes() const {
    const std::lock_guard lock(mutex_);
    return publishedBytes_;
}

bool LineIndex::finished() const {
    const std::lock_guard lock(mutex_);
    return finished_;
}

std::size_t LineIndex::memoryBytes() const {
    const std::lock_guard lock(mutex_);
    return sizeof *this + chunks_.capacity() * sizeof(Chunk) +
           chunks_.size() * kChunkEntries * sizeof(Checkpoint) +
           fresh_.capacity() * sizeof(Checkpoint);
}

} // namespace kolvex
