#pragma once

#include "viewer/ViewedLines.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace kolvex {

class ViewerDocument;

// The selection of the viewer's text: it runs from an anchor to a cursor, both byte offsets in the
// text, the cursor being where the caret stands; either may come first.
struct Caret {
    std::uint64_t anchor = 0;
    std::uint64_t cursor = 0;

    std::uint64_t start() const { return std::min(anchor, cursor); }
    std::uint64_t end() const { return std::max(anchor, cursor); }
    bool empty() const { return anchor == cursor; }
};

// The moves of the caret by the keyboard.
enum class CaretMove {
    Left,
    Right,
    LineStart,
    LineEnd,
    TextStart,
    TextEnd,
    LineUp,
    LineDown,
    PageUp,
    PageDown
};

// Where move takes the cursor from cursor: a CR LF is one step, up and down keep the column (a
// tab's cells counted), up from the first line goes to the text's start and down from the last
// to its end; a page is pageLines lines. Nothing while the index has not reached where it goes
// or what it needs cannot be read (with HeldOnly: is not held yet, which reading then tells).
std::optional<std::uint64_t> movedCursor(ViewerDocument& text, std::uint64_t cursor, CaretMove move,
                                         std::uint64_t pageLines, ViewedLines::Reading& reading);

} // namespace kolvex
