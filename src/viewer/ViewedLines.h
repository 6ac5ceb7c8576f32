#pragma once

#include "runtime/LineEnds.h"
#include "viewer/LineIndex.h"
#include "viewer/TabStops.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kolvex {

class ViewedFile;

// The lines of a viewed file: where each starts, which line holds a byte, where it ends and the
// columns along it, found from the index's nearest checkpoint or mark (or the last line found,
// when that is nearer) by reading at most one checkpoint's stretch of the file, however long the
// line. One thread only, like the file's block reading.
class ViewedLines {
public:
    ViewedLines(ViewedFile& file, const LineIndex& index);

    // How far a question may read: the file as needed, or only what the file holds already, so
    // that it never waits on the file system. A part not held then ends the text for the
    // question, and the first block found missing is noted here, for the caller to have it read.
    struct Reading {
        enum class Mode { AsNeeded, HeldOnly };
        Mode mode = Mode::AsNeeded;
        std::optional<std::uint64_t> missingBlock;
    };
    static Reading heldOnly() { return {Reading::Mode::HeldOnly, std::nullopt}; }
    // A byte of a line, and the column where its cell starts.
    struct Cell {
        std::uint64_t offset = 0;
        std::uint64_t column = 0;
        bool operator==(const Cell&) const = default;
    };

    // Where line starts; nothing when the index has not reached it yet or it cannot be read
    // (with HeldOnly: or is not held yet).
    std::optional<std::uint64_t> lineStart(std::uint64_t line, Reading& reading);
    // The line that holds the byte at offset (or starts there); offset within the indexed part.
    std::uint64_t lineOf(std::uint64_t offset, Reading& reading);
    // Just past the first line end at or after offset (CR LF counting as one), looking no further
    // than limit; nothing when there is none before limit or the end of the file.
    std::optional<std::uint64_t> nextLineStart(std::uint64_t offset, std::uint64_t limit,
                                               Reading& reading);
    // The column where the cell of the byte at offset starts (of a line's end: the line's width),
    // offset being in line and within the indexed part.
    std::uint64_t columnOf(std::uint64_t line, std::uint64_t offset, Reading& reading);
    // The byte of line whose cell holds column; the line's end when the line is shorter. Nothing
    // when the line or that cell lies beyond what the index has reached.
    std::optional<Cell> cellAt(std::uint64_t line, std::uint64_t column, Reading& reading);
    // Where line ends: at its line end, or where the text that can be read ends. Nothing when the
    // index has not reached it yet.
    std::optional<std::uint64_t> lineEnd(std::uint64_t line, Reading& reading);

    // The same, reading the file as needed.
    std::optional<std::uint64_t> lineStart(std::uint64_t line) {
        Reading reading;
        return lineStart(line, reading);
    }
    std::uint64_t lineOf(std::uint64_t offset) {
        Reading reading;
        return lineOf(offset, reading);
    }
    std::uint64_t columnOf(std::uint64_t line, std::uint64_t offset) {
        Reading reading;
        return columnOf(line, offset, reading);
    }
    std::optional<Cell> cellAt(std::uint64_t line, std::uint64_t column) {
        Reading reading;
        return cellAt(line, column, reading);
    }
    std::optional<std::uint64_t> lineEnd(std::uint64_t line) {
        Reading reading;
        return lineEnd(line, reading);
    }

    // The text from offset up to the end of its block, as the file's piece() or heldPiece().
    std::string_view piece(std::uint64_t offset, Reading& reading);
    // Calls visit(offset, code) for each byte from offset on, until it returns false, limit is
    // reached or the text that can be read ends; gives where it stopped.
    template <typename Visit>
    std::uint64_t walk(std::uint64_t offset, std::uint64_t limit, Reading& reading, Visit visit) {
        while (offset < limit) {
            std::string_view text = piece(offset, reading);
            if (text.empty()) {
                break;
            }
            text = text.substr(
                0, static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), limit - offset)));
            for (const char c : text) {
                if (!visit(offset, static_cast<unsigned char>(c))) {
                    return offset;
                }
                ++offset;
            }
        }
        return offset;
    }

    // Calls visit(offset, code, from, to) for each byte of line whose cell lies in the columns
    // [first, last), with the columns [from, to) of it among them, and for the line's end; from
    // the cell at first, found near it however long the line. Nothing when the line or that cell
    // lies beyond what the index has reached.
    template <typename Visit>
    void cellsOf(std::uint64_t line, std::uint64_t first, std::uint64_t last, Reading& reading,
                 Visit visit) {
        const std::optional<Cell> start = cellAt(line, first, reading);
        if (!start) {
            return;
        }
        std::uint64_t column = start->column;
        walk(start->offset, UINT64_MAX, reading, [&](std::uint64_t offset, unsigned char code) {
            if (isLineEnd(code) || column >= last) {
                if (isLineEnd(code) && column >= first) {
                    visit(offset, code, column, column + 1);
                }
                return false;
            }
            const std::uint64_t next = columnAfter(column, code);
            if (next > first) {
                visit(offset, code, std::max(column, first), next);
            }
            column = next;
            return true;
        });
    }

private:
    // How far the index has gone: a walk beyond it would cross a line never scanned.
    std::uint64_t indexedEnd() const;
    // Where a walk along line towards column starts: the line's start, or its last mark before.
    std::optional<Cell> cellBefore(std::uint64_t line, std::uint64_t column, Reading& reading);

    ViewedFile& file_;
    const LineIndex& index_;
    LineIndex::Checkpoint found_;
};

} // namespace kolvex
