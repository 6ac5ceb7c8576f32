/*
 * Builds the small pieces of Russian text that messages share: grouped numbers, nouns agreeing
 * with a count, sizes, quotation marks and a closing sentence. counted and dataSize both write
 * their numbers through groupedDigits.
 */
#include "words/Phrases.h"

#include <iterator>

namespace kolvex::words {

std::string groupedDigits(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Groups are counted from the right: 1234567 gets a space before i = 1 and i = 4, where 6
        // and 3 digits remain.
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
    // Numbers ending in 11 to 14 keep the many form: 12 and 112 take "файлов", but 22 takes
    // "файла".
    if (lastTwo < 11 || lastTwo > 14) {
        if (last == 1) {
            noun = forms.one;
        } else if (last >= 2 && last <= 4) {
            noun = forms.few;
        }
    }
    return groupedDigits(n) + " " + noun;
}

std::string dataSize(std::uint64_t bytes) {
    constexpr std::uint64_t kUnit = 1024;
    if (bytes < kUnit) {
        return counted(bytes, kBytes);
    }
    static constexpr const char* kUnits[] = {"КБ", "МБ", "ГБ", "ТБ"};
    // Tenths of the unit, rounded to the nearest; a size that rounds up to 1024 of a unit is
    // written in the next.
    const auto tenthsOf = [bytes](std::uint64_t scale) {
        // Dividing first keeps bytes * 10 from overflowing. 1536 at scale 1024 gives 10 + 5632 /
        // 1024 = 15, shown as "1,5 КБ".
        return bytes / scale * 10 + (bytes % scale * 10 + scale / 2) / scale;
    };
    std::size_t unit = 0;
    std::uint64_t scale = kUnit;
    // 1048575 bytes round to 10240 tenths of a КБ, so the loop moves on and "1,0 МБ" is shown. ТБ
    // has no next unit, so larger sizes stay in it.
    while (unit + 1 < std::size(kUnits) && tenthsOf(scale) >= kUnit * 10) {
        ++unit;
        scale *= kUnit;
    }
    const std::uint64_t tenths = tenthsOf(scale);
    return groupedDigits(tenths / 10) + "," + std::to_string(tenths % 10) + " " + kUnits[unit];
}

std::string outOf(const std::string& part, const std::string& whole) {
    return part + " из " + whole;
}

std::string quoted(const std::string& text) {
    return "«" + text + "»";
}

std::string unchanged(const std::string& text) {
    return text + " Файл не изменён.";
}

} // namespace kolvex::words
