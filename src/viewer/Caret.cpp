/*
 * Works out where a caret move lands, as a byte offset, without changing any caret. Left, Right
 * and the moves to a start or end return straight from the switch; the four vertical moves leave
 * it and go from offset to line and column, then to the cell at that column of the target line.
 */
#include "viewer/Caret.h"

#include "viewer/ViewerDocument.h"

namespace kolvex {

std::optional<std::uint64_t> movedCursor(ViewerDocument& text, std::uint64_t cursor, CaretMove move,
                                         std::uint64_t pageLines, ViewedLines::Reading& reading) {
    const std::uint64_t size = text.shownEnd();
    switch (move) {
    // With CR at 3 and LF at 4, Left from 5 gives 3. Testing for 2 first keeps the offsets from
    // wrapping below zero.
    case CaretMove::Left:
        if (cursor == 0) {
            return 0;
        }
        // A CR LF is one step.
        return cursor >= 2 && text.byteAt(cursor - 1, reading) == '\n' &&
                       text.byteAt(cursor - 2, reading) == '\r'
                   ? cursor - 2
                   : cursor - 1;
    case CaretMove::Right:
        if (cursor >= size) {
            return size;
        }
        return text.byteAt(cursor, reading) == '\r' && text.byteAt(cursor + 1, reading) == '\n'
                   ? cursor + 2
                   : cursor + 1;
    case CaretMove::LineStart:
        return text.lineStart(text.lineOf(cursor, reading), reading);
    case CaretMove::LineEnd:
        return text.lines().lineEnd(text.lineOf(cursor, reading), reading);
    case CaretMove::TextStart:
        return 0;
    case CaretMove::TextEnd:
        return size;
    case CaretMove::LineUp:
    case CaretMove::LineDown:
    case CaretMove::PageUp:
    case CaretMove::PageDown:
        break;
    }
    const std::uint64_t line = text.lineOf(cursor, reading);
    const std::uint64_t column = text.lines().columnOf(line, cursor, reading);
    const std::uint64_t step =
        move == CaretMove::LineUp || move == CaretMove::LineDown ? 1 : pageLines;
    const bool up = move == CaretMove::LineUp || move == CaretMove::PageUp;
    const std::uint64_t lines = text.shownLines();
    if (up ? line == 0 : line + 1 >= lines) {
        return up ? 0 : size;
    }
    const std::uint64_t target =
        up ? line - std::min(line, step) : std::min(line + step, lines - 1);
    const std::optional<ViewedLines::Cell> cell = text.lines().cellAt(target, column, reading);
    return cell ? std::optional(cell->offset) : std::nullopt;
}

} // namespace kolvex
