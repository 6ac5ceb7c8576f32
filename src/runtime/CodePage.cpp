/*
 * Converts between UTF-8 text, Unicode characters and Windows-1251 codes. Text is decoded one
 * sequence at a time and each character is encoded at once, so the first malformed or unencodable
 * one ends the conversion without a partial result. Both directions share one table for 0x80 to
 * 0xBF and compute the other codes; lower-casing goes through Unicode and back.
 */
#include "runtime/CodePage.h"

#include "runtime/Wipe.h"

#include <array>
#include <cstdint>

namespace kolvex {
namespace {

constexpr char32_t kUnassigned = 0xFFFD;

// Codes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F in order.
constexpr std::array<char32_t, 64> kHigh = {
    0x0402,      0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC,      0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    kUnassigned, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0,      0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401,      0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0,      0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451,      0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

std::optional<unsigned char> encode(char32_t c) {
    if (c < 0x80) {
        return static_cast<unsigned char>(c);
    }
    // This range is contiguous in both sets, so an offset is enough: U+0416 becomes 0xC0 + 6 =
    // 0xC6.
    if (c >= 0x0410 && c <= 0x044F) {
        return static_cast<unsigned char>(0xC0 + (c - 0x0410));
    }
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        // U+FFFD in the input is refused; matching the table's filler would turn it into 0x98.
        if (kHigh[i] == c && c != kUnassigned) {
            return static_cast<unsigned char>(0x80 + i);
        }
    }
    return std::nullopt;
}

// Decodes one UTF-8 sequence at text[pos], advancing pos; nothing for a malformed one
// (overlong forms, surrogates and values above U+10FFFF included).
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t extra = 0;
    char32_t c = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07u;
    } else {
        return std::nullopt;
    }
    // The lead byte and its extra bytes must all lie within the text, or the loop below would read
    // past the end.
    if (text.size() - pos <= extra) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        c = (c << 6) | (next & 0x3Fu);
    }
    // Indexed by the number of extra bytes: the smallest value that needs that length. C0 80
    // decodes to 0, below 0x80, and is refused as overlong.
    constexpr std::array<char32_t, 4> kMinimum = {0, 0x80, 0x800, 0x10000};
    if (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return std::nullopt;
    }
    pos += extra + 1;
    return c;
}

} // namespace

std::optional<std::string> toWindows1251(std::string_view utf8) {
    std::string codes;
    // A character's code is never longer than its UTF-8 sequence, so the string doesn't reallocate
    // while it grows and leave an unwiped copy of a password behind.
    codes.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto c = decodeUtf8(utf8, pos);
        const auto code = c ? encode(*c) : std::nullopt;
        if (!code) {
            wipe(codes); // the part of a password taken so far
            return std::nullopt;
        }
        codes.push_back(static_cast<char>(*code));
    }
    return codes;
}

char32_t fromWindows1251(unsigned char code) {
    if (code < 0x80) {
        return code;
    }
    if (code >= 0xC0) {
        return 0x0410 + (code - 0xC0u);
    }
    return kHigh[code - 0x80u];
}

unsigned char lowerWindows1251(unsigned char code) {
    const char32_t c = fromWindows1251(code);
    char32_t lower = c;
    if ((c >= U'A' && c <= U'Z') || (c >= 0x0410 && c <= 0x042F)) {
        lower = c + 0x20;
    } else if (c >= 0x0400 && c <= 0x040F) {
        // These capitals lie 0x50 below their small letters, not 0x20: U+0401 (code 0xA8) becomes
        // U+0451 (code 0xB8).
        lower = c + 0x50;
    } else if (c == 0x0490) {
        lower = 0x0491;
    }
    return lower == c ? code : encode(lower).value_or(code);
}

} // namespace kolvex
