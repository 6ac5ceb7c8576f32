/*
 * Screens a password, first for its length in characters and then for control codes, and gives the
 * refusal's text or nothing.
 */
#include "words/PasswordWords.h"

#include "format/Hash.h"
#include "words/Phrases.h"

#include <algorithm>

namespace kolvex::words {

std::string passwordTooLong() {
    return "Пароль слишком длинный: в пароле может быть не больше " +
           groupedDigits(kMaxPasswordCodes) + " символов.";
}

std::optional<std::string> passwordRefusal(std::string_view password) {
    // Counts the bytes that are not UTF-8 continuations (10xxxxxx), so "пар1" is 7 bytes but 4
    // characters.
    const auto characters = std::count_if(password.begin(), password.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U;
    });
    if (static_cast<std::size_t>(characters) > kMaxPasswordCodes) {
        return passwordTooLong();
    }
    if (std::any_of(password.begin(), password.end(), [](char byte) {
            // Without the cast, bytes of Cyrillic letters would be negative where char is signed
            // and pass for control codes.
            return static_cast<unsigned char>(byte) < 0x20U || byte == '\x7F';
        })) {
        return kPasswordControlCode;
    }
    return std::nullopt;
}

} // namespace kolvex::words
