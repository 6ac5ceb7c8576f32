#pragma once

#include <cstdint>
#include <string>

namespace kolvex::words {

// "1 234 567", with no-break spaces, as the Russian locale writes a number.
std::string groupedDigits(std::uint64_t n);

// The number and the noun in the form Russian gives it after that number: the forms after 1, 2
// and 5 ("1 байт", "2 байта", "5 байт"; "21 файл", "12 файлов").
struct NounForms {
    const char* one;
    const char* few;
    const char* many;
};
std::string counted(std::uint64_t n, const NounForms& forms);

inline constexpr NounForms kBytes{"байт", "байта", "байт"};
inline constexpr NounForms kFiles{"файл", "файла", "файлов"};

// A size as the desktop writes it in Russian: the bytes counted below 1 КБ ("1 байт", "2 байта",
// "5 байт"), above it one decimal after a comma and the unit, at powers of 1024 ("1,5 КБ").
std::string dataSize(std::uint64_t bytes);

// A part of a whole, as "3 из 5".
std::string outOf(const std::string& part, const std::string& whole);

// A name or a path within the quotation marks of Russian text.
std::string quoted(const std::string& text);

// The text, and then that the file is as it was.
std::string unchanged(const std::string& text);

} // namespace kolvex::words
