#pragma once

#include <string>

namespace kolvex::words {

// Passwords refused before any file is looked at.

// More codes than the format's digest can take.
std::string passwordTooLong();

// A control code (Tab, Esc, NUL ...), which the window's password box does not take when typed.
inline constexpr const char* kPasswordControlCode =
    "В пароле есть управляющий символ (табуляция, Esc, нулевой байт или другой), которого нельзя "
    "набрать в окне Kolvex. В пароле можно использовать буквы, цифры, пробел и обычные знаки.";

} // namespace kolvex::words
