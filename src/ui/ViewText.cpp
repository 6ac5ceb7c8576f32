/*
 * Prepares bytes for the text view and maps each byte to the character its cell shows.
 */
#include "ui/ViewText.h"

#include "runtime/CodePage.h"

#include <algorithm>

namespace kolvex::ui {

namespace {

constexpr std::size_t kReplacedPrefix = 5000;

} // namespace

void makeViewText(std::string& content) {
    const auto prefixEnd =
        content.begin() + static_cast<std::ptrdiff_t>(std::min(content.size(), kReplacedPrefix));
    // Replacing in place keeps the length; later NULs stay.
    std::replace(content.begin(), prefixEnd, '\0', '\1');
}

ShownCell shownCell(unsigned char code) {
    if (code < 0x20 || code == 0x7F) {
        // Flipping 0x40 gives the caret letter: 0x01 becomes 'A', 0x7F '?'.
        return {static_cast<char16_t>(code ^ 0x40), true};
    }
    return {static_cast<char16_t>(fromWindows1251(code)), false};
}

} // namespace kolvex::ui
