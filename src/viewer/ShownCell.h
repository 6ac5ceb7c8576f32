#pragma once

namespace kolvex {

// What one cell of the viewer shows for a byte of its text (tab and the line ends excepted, which
// the view lays out): the byte's Windows-1251 character, and for a control code its caret letter
// (code 0 as '@', code 1 as 'A', code 127 as '?') drawn inverted, since few fonts hold the control
// pictures; so codes 0 and 1 stay visible and distinct.
struct ShownCell {
    char16_t character;
    bool inverted;
};

ShownCell shownCell(unsigned char code);

} // namespace kolvex
