#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolvex {

// Windows-1251, the Cyrillic code page of the program's character set 204: a text typed in the
// window becomes one 8-bit code per character through it, and the viewer shows bytes through it.

// UTF-8 text to Windows-1251 codes; nothing when the text is not valid UTF-8 or holds a
// character that the code page cannot hold (two different texts never give the same codes).
std::optional<std::string> toWindows1251(std::string_view utf8);

// The Unicode character of a Windows-1251 code. The one unassigned code, 0x98, gives U+FFFD.
char32_t fromWindows1251(unsigned char code);

// The code of the small letter of a Windows-1251 capital (Latin or Cyrillic); any other code as
// it is. For finding text whatever its case.
unsigned char lowerWindows1251(unsigned char code);

} // namespace kolvex
