#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kolvex {

// Where the lines of a text start, built as the text is scanned, in memory that grows by a bounded
// fraction of the text whatever its lines: it keeps a checkpoint (a line's number and where it
// starts) at the first line start after every kLinesPerCheckpoint lines or kBytesPerCheckpoint
// bytes, so that every line start lies at most kBytesPerCheckpoint bytes after a checkpoint or is
// one. CR LF, LF and CR end a line; tabs stop every eight columns. One thread adds, any may ask.
class LineIndex {
public:
    static constexpr std::uint64_t kLinesPerCheckpoint = 2048;
    static constexpr std::uint64_t kBytesPerCheckpoint = 64 << 10;

    struct Checkpoint {
        std::uint64_t line = 0;
        std::uint64_t offset = 0;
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
    // Lines known so far: every one that starts in the text scanned so far. Once finished, all.
    std::uint64_t lineCount() const;
    // Columns of the widest line scanned so far.
    std::uint64_t widestColumns() const;
    std::uint64_t scannedBytes() const;
    bool finished() const;

    // What the index itself takes: the checkpoints' storage and the object.
    std::size_t memoryBytes() const;

private:
    // Fixed-size chunks, so that growing never copies the checkpoints or doubles their storage.
    static constexpr std::size_t kChunkEntries = 4096;
    using Chunk = std::unique_ptr<Checkpoint[]>;

    template <typename Below> Checkpoint lastWhere(Below below) const;
    void lineStartsAt(std::uint64_t offset);
    void publish();

    // The scanner's own state, touched by the adding thread only.
    std::uint64_t offset_ = 0;
    std::uint64_t lines_ = 1;
    std::uint64_t column_ = 0;
    std::uint64_t widest_ = 0;
    bool afterCarriageReturn_ = false;
    Checkpoint last_;
    std::vector<Checkpoint> fresh_;

    mutable std::mutex mutex_;
    std::vector<Chunk> chunks_;
    std::size_t count_ = 0;
    std::uint64_t publishedLines_ = 1;
    std::uint64_t publishedWidest_ = 0;
    std::uint64_t publishedBytes_ = 0;
    bool finished_ = false;
};

} // namespace kolvex
