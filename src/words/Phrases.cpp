#include "words/Phrases.h"

namespace kolvex::words {

std::string groupedDigits(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += "\u00a0";
        }
        grouped += digits[i];
    }
    return grouped;
}

std::string counted(std::uint64_t n, const NounForms& forms) {
    const std::uint64_t lastTwo = n % 100;
    const std::uint64_t last = n % 10;
    const char* noun = forms.many;
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1) {
            noun = forms.one;
        } else if (last >= 2 && last <= 4) {
            noun = forms.few;
        }
    }
    return groupedDigits(n) + " " + noun;
}

std::string quoted(const std::string& text) {
    return "«" + text + "»";
}

} // namespace kolvex::words
