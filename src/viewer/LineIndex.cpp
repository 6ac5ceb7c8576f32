/*
 * Scans a text block by block and records sparse checkpoints at line starts, plus marks at regular
 * columns inside long lines, so that a place can be found from a near point instead of from the
 * top. The scan keeps its state between calls of add, so blocks must come in file order, with
 * finish after the last. It gathers its finds without the lock and publish hands them over under
 * it; the lookups read only what was published, by binary search.
 */
#include "viewer/LineIndex.h"

#include "runtime/LineEnds.h"
#include "viewer/TabStops.h"

#include <algorithm>

namespace kolvex {

// The checkpoint of the first line is published at once, so lastWhere finds one even before any
// block is added.
LineIndex::LineIndex() {
    fresh_.push_back(last_);
    publish();
}

void LineIndex::add(const char* data, std::size_t size) {
    // Most bytes are neither line ends nor tabs, and this is all the index's work. A line has at
    // least as many columns as bytes: most never come near a mark.
    LineEndFinder finder(data, size, LineEndFinder::Tabs::Found);
    for (std::size_t i = 0; i < size;) {
        // The CR may have been the last byte of the block before, so the pending state outlives
        // the call. Its run was marked when the CR was met, hence both calls here pass an empty
        // run.
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            if (data[i] == '\n') {
                lineStartsAt(offset_ + i + 1, offset_ + i);
                ++i;
                continue;
            }
            // A lone CR: the byte at i already belongs to the new line, so i stays and the byte is
            // scanned below.
            lineStartsAt(offset_ + i, offset_ + i - 1);
        }
        const std::size_t special = finder.next(i);
        column_ += special - i;
        const char c = special == size ? '\0' : data[special];
        // LF leaves before the marking below, so lineStartsAt gets the start of the run and marks
        // it if the line needs it.
        if (c == '\n') {
            lineStartsAt(offset_ + special + 1, offset_ + i);
            i = special + 1;
            continue;
        }
        if (column_ >= kColumnsPerMark) [[unlikely]] {
            markRun(lines_ - 1, offset_ + i, offset_ + special, column_);
            // markRun stops short of the run's end column, which is where the tab stands, so a tab
            // on a due column gets its mark here.
            if (c == '\t' && column_ % kColumnsPerMark == 0) {
                freshMarks_.push_back({lines_ - 1, offset_ + special, column_});
            }
        }
        // The line goes on in the next block: column_ already counts this run, and a mark due
        // exactly at its end is made by the run that follows.
        if (special == size) {
            break;
        }
        if (c == '\r') {
            afterCarriageReturn_ = true;
        } else {
            column_ = nextTabStop(column_);
        }
        i = special + 1;
    }
    offset_ += size;
    publish();
}

// A CR at the very end still starts a last, empty line. The counts are published before finished_
// is set, so a reader that sees finished() gets the final ones; publish takes the mutex itself and
// has to run before the lock here.
void LineIndex::finish() {
    if (afterCarriageReturn_) {
        afterCarriageReturn_ = false;
        lineStartsAt(offset_, offset_ - 1);
    }
    widest_ = std::max(widest_, column_);
    publish();
    const std::lock_guard lock(mutex_);
    finished_ = true;
}

// Offset and column are kept, so "ab" before and "cd" after make one line of four columns.
void LineIndex::resume() {
    const std::lock_guard lock(mutex_);
    finished_ = false;
}

void LineIndex::lineStartsAt(std::uint64_t offset, std::uint64_t runFrom) {
    const std::uint64_t width = column_;
    widest_ = std::max(widest_, column_);
    column_ = 0;
    // Lines count from 0, so the old count is the new line's number and line - 1 is the one that
    // just ended.
    const std::uint64_t line = lines_++;
    if (line - last_.line >= kLinesPerCheckpoint || offset - last_.offset >= kBytesPerCheckpoint)
        [[unlikely]] {
        // Only a line as long as a checkpoint's stretch needs marks, and such a line always
        // ends here: the marks of its last run.
        if (width >= kColumnsPerMark) {
            markRun(line - 1, runFrom, offset - 1, width);
        }
        last_ = {line, offset};
        fresh_.push_back(last_);
    }
}

// The bytes [from, to) hold no tab, so each is one column and end is the column after the last.
// Were kColumnsPerMark 1000, bytes 5000 to 5100 ending at column 1040 would start at column 940
// and get one mark, column 1000 at byte 5060. Column 0 gets none.
void LineIndex::markRun(std::uint64_t line, std::uint64_t from, std::uint64_t to,
                        std::uint64_t end) {
    if (from >= to) {
        return;
    }
    const std::uint64_t first = end - (to - from);
    const std::uint64_t due = std::max(kColumnsPerMark, (first + kColumnsPerMark - 1) /
                                                            kColumnsPerMark * kColumnsPerMark);
    for (std::uint64_t column = due; column < end; column += kColumnsPerMark) {
        freshMarks_.push_back({line, from + (column - first), column});
    }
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

// The mark may belong to an earlier line than the offset does; the caller has to compare its line.
std::optional<LineIndex::Mark> LineIndex::markAtOffset(std::uint64_t offset) const {
    const std::lock_guard lock(mutex_);
    const std::size_t after =
        marks_.partitionPoint([offset](const Mark& mark) { return mark.offset <= offset; });
    return after == 0 ? std::nullopt : std::optional(marks_[after - 1]);
}

std::optional<LineIndex::Mark> LineIndex::markAtColumn(std::uint64_t line,
                                                       std::uint64_t column) const {
    const std::lock_guard lock(mutex_);
    // Columns start over with each line, so they rise only within one: the search is first
    // narrowed to the line's own marks, [first, end).
    const std::size_t first =
        marks_.partitionPoint([line](const Mark& mark) { return mark.line < line; });
    const std::size_t end = marks_.partitionPoint(
        [line](const Mark& mark) { return mark.line <= line; }, first, marks_.size());
    const std::size_t after = marks_.partitionPoint(
        [column](const Mark& mark) { return mark.column <= column; }, first, end);
    return after == first ? std::nullopt : std::optional(marks_[after - 1]);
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
