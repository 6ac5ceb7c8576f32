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
        if (nextMark_ < offset_ + special) [[unlikely]] {
            markRun(offset_ + i, offset_ + special);
        }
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
            if (nextMark_ <= offset_ + special) [[unlikely]] {
                mark(offset_ + special, column_);
            }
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

void LineIndex::lineStartsAt(std::uint64_t offset) {
    widest_ = std::max(widest_, column_);
    column_ = 0;
    lineStart_ = offset;
    nextMark_ = offset + kBytesPerCheckpoint;
    const std::uint64_t line = lines_++;
    if (line - last_.line >= kLinesPerCheckpoint || offset - last_.offset >= kBytesPerCheckpoint)
        [[unlikely]] {
        last_ = {line, offset};
        fresh_.push_back(last_);
    }
}

void LineIndex::markRun(std::uint64_t from, std::uint64_t to) {
    while (nextMark_ < to) {
        const std::uint64_t at = std::max(nextMark_, from);
        mark(at, column_ + (at - from));
    }
}

// The first mark of a line makes its start a checkpoint, if it is not one, so that a line's
// marks are those between its start and the next checkpoint.
void LineIndex::mark(std::uint64_t offset, std::uint64_t column) {
    if (last_.offset != lineStart_) {
        last_ = {lines_ - 1, lineStart_};
        fresh_.push_back(last_);
    }
    freshMarks_.push_back({offset, column});
    nextMark_ = offset + kBytesPerCheckpoint;
}

// Hands what the scan found to the readers; the line in progress counts from where it starts.
void LineIndex::publish() {
    const std::lock_guard lock(mutex_);
    for (const Checkpoint& checkpoint : fresh_) {
        checkpoints_.push(checkpoint);
    }
    for (const Mark& mark : freshMarks_) {
        marks_.push(mark);
    }
    fresh_.clear();
    freshMarks_.clear();
    publishedLines_ = lines_;
    publishedWidest_ = std::max(widest_, column_);
    publishedBytes_ = offset_;
}

// The checkpoints rise in line and offset alike: the last one that below accepts.
template <typename Below> LineIndex::Checkpoint LineIndex::lastWhere(Below below) const {
    const std::lock_guard lock(mutex_);
    // The first checkpoint, line 0 at offset 0, is below anything.
    return checkpoints_[std::max<std::size_t>(1, checkpoints_.partitionPoint(below)) - 1];
}

LineIndex::Checkpoint LineIndex::checkpointBefore(std::uint64_t line) const {
    return lastWhere([line](const Checkpoint& checkpoint) { return checkpoint.line <= line; });
}

LineIndex::Checkpoint LineIndex::checkpointAtOffset(std::uint64_t offset) const {
    return lastWhere(
        [offset](const Checkpoint& checkpoint) { return checkpoint.offset <= offset; });
}

// A line's marks lie after its start and before the next checkpoint, as the next line with marks
// starts at a checkpoint.
std::pair<std::size_t, std::size_t> LineIndex::marksOf(std::uint64_t lineStart) const {
    const std::size_t next = checkpoints_.partitionPoint(
        [lineStart](const Checkpoint& checkpoint) { return checkpoint.offset <= lineStart; });
    const std::uint64_t end = next < checkpoints_.size() ? checkpoints_[next].offset : UINT64_MAX;
    return {
        marks_.partitionPoint([lineStart](const Mark& mark) { return mark.offset <= lineStart; }),
        marks_.partitionPoint([end](const Mark& mark) { return mark.offset < end; })};
}

LineIndex::Mark LineIndex::markAtOffset(std::uint64_t lineStart, std::uint64_t offset) const {
    const std::lock_guard lock(mutex_);
    const auto [first, end] = marksOf(lineStart);
    const std::size_t after = marks_.partitionPoint(
        [offset](const Mark& mark) { return mark.offset <= offset; }, first, end);
    return after == first ? Mark{lineStart, 0} : marks_[after - 1];
}

LineIndex::Mark LineIndex::markAtColumn(std::uint64_t lineStart, std::uint64_t column) const {
    const std::lock_guard lock(mutex_);
    const auto [first, end] = marksOf(lineStart);
    const std::size_t after = marks_.partitionPoint(
        [column](const Mark& mark) { return mark.column <= column; }, first, end);
    return after == first ? Mark{lineStart, 0} : marks_[after - 1];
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
    return sizeof *this + checkpoints_.memoryBytes() + marks_.memoryBytes() +
           fresh_.capacity() * sizeof(Checkpoint) + freshMarks_.capacity() * sizeof(Mark);
}

} // namespace kolvex
