#pragma once

#include <cstdint>

namespace kolvex {

// Tabs stop every eight columns: the line index measures the widest line by it, for the scroll
// bar, and the view paints by it.
inline constexpr std::uint64_t kTabWidth = 8;

constexpr std::uint64_t nextTabStop(std::uint64_t column) noexcept {
    return (column / kTabWidth + 1) * kTabWidth;
}

// Where the next cell starts after that of a byte at column: a tab reaches the next stop, any
// other byte of a line takes one cell (what the cell shows is the view's, one character each).
constexpr std::uint64_t columnAfter(std::uint64_t column, unsigned char code) noexcept {
    return code == '\t' ? nextTabStop(column) : column + 1;
}

} // namespace kolvex
