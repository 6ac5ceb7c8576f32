#include "viewer/ViewedLines.h"

#include "runtime/LineEnds.h"
#include "viewer/TabStops.h"
#include "viewer/ViewedFile.h"

#include <algorithm>

namespace kolvex {

ViewedLines::ViewedLines(ViewedFile& file, const LineIndex& index) : file_(file), index_(index) {}

std::optional<std::uint64_t> ViewedLines::lineStart(std::uint64_t line, Reading& reading) {
    if (line >= index_.lineCount()) {
        return std::nullopt;
    }
    LineIndex::Checkpoint at = index_.checkpointBefore(line);
    if (found_.line <= line && found_.line > at.line) {
        at = found_;
    }
    while (at.line < line) {
        const std::optional<std::uint64_t> next = nextLineStart(at.offset, UINT64_MAX, reading);
        if (!next) {
            return std::nullopt;
        }
        at = {at.line + 1, *next};
    }
    found_ = at;
    return at.offset;
}

std::uint64_t ViewedLines::lineOf(std::uint64_t offset, Reading& reading) {
    LineIndex::Checkpoint at = index_.checkpointAtOffset(offset);
    if (found_.offset <= offset && found_.offset > at.offset) {
        at = found_;
    }
    std::uint64_t line = at.line;
    std::uint64_t from = at.offset;
    // Along a long line, from its last mark before offset.
    if (const std::optional<LineIndex::Mark> mark = index_.markAtOffset(offset);
        mark && mark->offset > from) {
        line = mark->line;
        from = mark->offset;
    }
    while (const std::optional<std::uint64_t> next = nextLineStart(from, offset, reading)) {
        if (*next > offset) {
            break;
        }
        at = {++line, *next};
        from = *next;
    }
    // Kept only where a line starts.
    if (at.line == line) {
        found_ = at;
    }
    return line;
}

std::string_view ViewedLines::piece(std::uint64_t offset, Reading& reading) {
    if (reading.mode == Reading::Mode::AsNeeded) {
        return file_.piece(offset);
    }
    const ViewedFile::HeldPiece held = file_.heldPiece(offset);
    if (!reading.missingBlock) {
        reading.missingBlock = held.missingBlock;
    }
    return held.bytes;
}

std::optional<std::uint64_t> ViewedLines::nextLineStart(std::uint64_t offset, std::uint64_t limit,
                                                        Reading& reading) {
    while (offset < limit) {
        const std::string_view text = piece(offset, reading);
        if (text.empty()) {
            return std::nullopt;
        }
        const auto* begin = text.data();
        const std::size_t found = firstLineEnd(begin, text.size());
        if (found == text.size()) {
            offset += text.size();
            continue;
        }
        const char* end = begin + found;
        const std::uint64_t at = offset + static_cast<std::uint64_t>(end - begin);
        if (*end == '\n') {
            return at + 1;
        }
        if (end + 1 < begin + text.size()) {
            return end[1] == '\n' ? at + 2 : at + 1;
        }
        const std::string_view after = piece(at + 1, reading);
        return !after.empty() && after.front() == '\n' ? at + 2 : at + 1;
    }
    return std::nullopt;
}

std::uint64_t ViewedLines::indexedEnd() const {
    // Once the file changed or failed, the index goes no further, and neither does the text.
    return index_.finished() || file_.state() != ViewedFile::State::Intact ? UINT64_MAX
                                                                           : index_.scannedBytes();
}

std::optional<ViewedLines::Cell> ViewedLines::cellBefore(std::uint64_t line, std::uint64_t column,
                                                         Reading& reading) {
    if (const std::optional<LineIndex::Mark> mark = index_.markAtColumn(line, column)) {
        return Cell{mark->offset, mark->column};
    }
    const std::optional<std::uint64_t> start = lineStart(line, reading);
    return start ? std::optional(Cell{*start, 0}) : std::nullopt;
}

std::uint64_t ViewedLines::columnOf(std::uint64_t line, std::uint64_t offset, Reading& reading) {
    Cell at;
    if (const std::optional<LineIndex::Mark> mark = index_.markAtOffset(offset);
        mark && mark->line == line) {
        at = {mark->offset, mark->column};
    } else {
        at.offset = lineStart(line, reading).value_or(offset);
    }
    walk(at.offset, offset, reading, [&](std::uint64_t, unsigned char code) {
        if (isLineEnd(code)) {
            return false;
        }
        at.column = columnAfter(at.column, code);
        return true;
    });
    return at.column;
}

std::optional<ViewedLines::Cell> ViewedLines::cellAt(std::uint64_t line, std::uint64_t column,
                                                     Reading& reading) {
    // The index's reach first: the marks it has up to there are all it will have.
    const std::uint64_t limit = indexedEnd();
    std::optional<Cell> at = cellBefore(line, column, reading);
    if (!at) {
        return std::nullopt;
    }
    bool found = false;
    const std::uint64_t stop =
        walk(at->offset, limit, reading, [&](std::uint64_t offset, unsigned char code) {
            const std::uint64_t next = columnAfter(at->column, code);
            if (isLineEnd(code) || column < next) {
                found = true;
                return false;
            }
            at = {offset + 1, next};
            return true;
        });
    if (!found && stop == limit && limit < file_.size()) {
        return std::nullopt;
    }
    return at;
}

std::optional<std::uint64_t> ViewedLines::lineEnd(std::uint64_t line, Reading& reading) {
    const std::uint64_t limit = indexedEnd();
    const std::optional<Cell> last = cellBefore(line, UINT64_MAX, reading);
    if (!last) {
        return std::nullopt;
    }
    bool found = false;
    const std::uint64_t stop =
        walk(last->offset, limit, reading, [&](std::uint64_t, unsigned char code) {
            found = isLineEnd(code);
            return !found;
        });
    if (!found && stop == limit && limit < file_.size()) {
        return std::nullopt;
    }
    return stop;
}

} // namespace kolvex
