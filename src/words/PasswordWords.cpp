#include "words/PasswordWords.h"

#include "format/Hash.h"
#include "words/Phrases.h"

namespace kolvex::words {

std::string passwordTooLong() {
    return "Пароль слишком длинный: в пароле может быть не больше " +
           groupedDigits(kMaxPasswordCodes) + " символов.";
}

} // namespace kolvex::words
