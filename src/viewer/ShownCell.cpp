/*
 * Turns a byte into its cell; flipping bit 0x40 makes code 0x1F an inverted '_'.
 */
#include "viewer/ShownCell.h"

#include "runtime/CodePage.h"

namespace kolvex {

ShownCell shownCell(unsigned char code) {
    if (code < 0x20 || code == 0x7F) {
        return {static_cast<char16_t>(code ^ 0x40), true};
    }
    return {static_cast<char16_t>(fromWindows1251(code)), false};
}

} // namespace kolvex
