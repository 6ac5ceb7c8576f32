#pragma once

#include <cstdint>

namespace kolvex {

// Tabs stop every eight columns: the line index measures the widest line by it, for the scroll
// bar, and the view paints by it.
inline constexpr std::uint64_t kTabWidth = 8;

constexpr std::uint64_t nextTabStop(std::uint64_t column) noexcept {
    return (column / kTabWidth + 1) * kTabWidth;
}

} // namespace kolvex
