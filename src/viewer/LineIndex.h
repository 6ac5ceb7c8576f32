#pragma once

#include "viewer/RisingList.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace kolvex {

// Where the lines of a text start, built as the text is scanned, in memory that grows by a bounded
// fraction of the text whatever its lines: it keeps a checkpoint (a line's number and where it
// starts) at the first line start after every kLinesPerCheckpoint lines or kBytesPerCheckpoint
// bytes, so that every line start lies at most kBytesPerCheckpoint bytes after a checkpoint or is
// one. Along a line longer than that it keeps a mark at each byte whose cell holds a multiple of
// kColumnsPerMark, so that every byte lies at most kBytesPerCheckpoint bytes after a checkpoint or
// a mark, however long its line: a byte takes a cell at least. CR LF, LF and CR end a line; tabs
// stop every eight columns. One thread adds, any may ask.
class LineIndex {
public:
    static constexpr std::uint64_t kLinesPerCheckpoint = 2048;
    static constexpr std::uint64_t kBytesPerCheckpoint = 64 << 10;
    static constexpr std::uint64_t kColumnsPerMark = kBytesPerCheckpoint;

    struct Checkpoint {
        std::uint64_t line = 0;
        std::uint64_t offset = 0;
    };
    // A byte of a long line, and the column where its cell starts.
    struct Mark {
        std::uint64_t line = 0;
        std::uint64_t offset = 0;
        std::uint64_t column = 0;
    };

    LineIndex();

    // The next size bytes of the text.
    void add(const char* data, std::size_t size);
    // The text ends here.
    void finish();
    // The text went on after all (a file that grew): the index takes the next bytes again.
    void resume();

    // The checkpoint with the greatest line number not above line.
    Checkpoint checkpointBefore(std::uint64_t line) const;
    // The checkpoint that starts last at or before offset.
    Checkpoint checkpointAtOffset(std::uint64_t offset) const;
    // The last mark at or before offset, of whatever line.
    std::optional<Mark> markAtOffset(std::uint64_t offset) const;
    // The last mark of line whose column is at or before column.
    std::optional<Mark> markAtColumn(std::uint64_t line, std::uint64_t column) const;
    // Lines known so far: every one that starts in the text scanned so far. Once finished, all.
    std::uint64_t lineCount() const;
    // Columns of the widest line scanned so far.
    std::uint64_t widestColumns() const;
    std::uint64_t scannedBytes() const;
    bool finished() const;

    // What the index itself takes: the checkpoints' and the marks' storage and the object.
    std::size_t memoryBytes() const;

private:
    template <typename Below> Checkpoint lastWhere(Below below) const;
    // A line starts at offset; the line before it ends with the ordinary bytes [runFrom, offset -
    // 1) and its line end (runFrom = offset - 1: with what was marked before).
    void lineStartsAt(std::uint64_t offset, std::uint64_t runFrom);
    // Marks what is due among the ordinary bytes [from, to) of line, the last of whose cells ends
    // at column end.
    void markRun(std::uint64_t line, std::uint64_t from, std::uint64_t to, std::uint64_t end);
    void publish();

    // The scanner's own state, touched by the adding thread only.
    std::uint64_t offset_ = 0;
    std::uint64_t lines_ = 1;
    std::uint64_t column_ = 0;
    std::uint64_t widest_ = 0;
    bool afterCarriageReturn_ = false;
    Checkpoint last_;
    std::vector<Checkpoint> fresh_;
    std::vector<Mark> freshMarks_;

    // On a cache line of its own, so that the readers' locking does not slow the scanner, which
    // reads its own state above at every line.
    alignas(64) mutable std::mutex mutex_;
    RisingList<Checkpoint> checkpoints_;
    RisingList<Mark> marks_;
    std::uint64_t publishedLines_ = 1;
    std::uint64_t publishedWidest_ = 0;
    std::uint64_t publishedBytes_ = 0;
    bool finished_ = false;
};

} // namespace kolvex
