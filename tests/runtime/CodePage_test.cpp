/*
 * Checks the conversion between UTF-8 and Windows-1251 in both directions: known strings against
 * their bytes, inputs that must be refused, and a walk through all 256 codes that decodes each
 * one, builds its UTF-8 by hand and encodes it back.
 */
#include "runtime/CodePage.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace kolvex {
namespace {

TEST(CodePage, EncodesRussianAndLatinTextOneCodePerCharacter) {
    struct Case {
        const char* utf8;
        std::string codes;
    };
    const Case cases[] = {
        {"", ""},
        {"abc 123", "abc 123"},
        {"Пароль", "\xCF\xE0\xF0\xEE\xEB\xFC"},
        {"ёЁ№€", "\xB8\xA8\xB9\x88"},
        {"Яя", "\xDF\xFF"},
    };
    for (const auto& c : cases) {
        // An empty optional equals no string, so the "" case also demands a present but empty
        // result, not a refusal.
        EXPECT_EQ(toWindows1251(c.utf8), c.codes) << c.utf8;
    }
}

TEST(CodePage, RefusesWhatTheCodePageCannotHold) {
    const char* refused[] = {
        "日本",         // not in the code page
        "é",            // Latin-1, but not Windows-1251
        "\xFF",         // not UTF-8
        "\xC0\xAF",     // overlong form of '/'
        "\xED\xA0\x80", // a surrogate
        "\xD0",         // cut short
        "\xEF\xBF\xBD", // U+FFFD, which the unassigned code decodes to
    };
    for (const char* text : refused) {
        EXPECT_FALSE(toWindows1251(text).has_value()) << text;
    }
}

TEST(CodePage, EveryAssignedCodeRoundTripsAndNoTwoCodesShareACharacter) {
    std::set<char32_t> seen;
    for (int code = 0; code < 256; ++code) {
        const char32_t c = fromWindows1251(static_cast<unsigned char>(code));
        // Left out of the round trip, because its replacement character is refused by the encoder.
        if (code == 0x98) {
            EXPECT_EQ(c, U'\uFFFD');
            continue;
        }
        EXPECT_TRUE(seen.insert(c).second) << code;
        std::string utf8;
        // Three bytes suffice, as no character of this code page lies above U+FFFF. U+0410 becomes
        // D0 90, and the euro sign U+20AC becomes E2 82 AC.
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        EXPECT_EQ(toWindows1251(utf8), std::string(1, static_cast<char>(code))) << code;
    }
    // Two fixed points, since a round trip alone would also pass if both directions shared the
    // same wrong mapping.
    EXPECT_EQ(fromWindows1251(0xC0), U'А');
    EXPECT_EQ(fromWindows1251(0xFF), U'я');
}

} // namespace
} // namespace kolvex
