#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolvex::words {

// Passwords refused before any file is looked at.

// More codes than the format's digest can take.
std::string passwordTooLong();

// A control code (Tab, Esc, NUL ...), which the window's password box does not take when typed.
inline constexpr const char* kPasswordControlCode =
    "В пароле есть управляющий символ (табуляция, Esc, нулевой байт или другой), которого нельзя "
    "набрать в окне Kolvex. В пароле можно использовать буквы, цифры, пробел и обычные знаки.";

// Why a password (UTF-8) cannot be used, or nothing: more codes than the digest takes (a UTF-8
// character is one code in Windows-1251), or a control code. The window and kolvex-cli refuse the
// same passwords, so that a file sealed by one opens in the other.
std::optional<std::string> passwordRefusal(std::string_view password);

} // namespace kolvex::words
