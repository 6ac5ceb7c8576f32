#pragma once

#include <string>

namespace kolvex::ui {

// Turns a file's bytes into the viewer's text, in place: every code 0 among the first 5000 bytes
// becomes code 1; later codes 0 stay as they are.
void makeViewText(std::string& content);

// The character the viewer shows for one byte of its text: the byte's Windows-1251 character,
// and for a control code (other than tab and the line ends, which the view lays out) its symbol
// from the control pictures block, so that codes 0 and 1 stay visible and distinct.
char32_t shownCharacter(unsigned char code);

} // namespace kolvex::ui
