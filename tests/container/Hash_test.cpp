#include "cipher/Cipher.h"
#include "container/Hash.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace kolvex {
namespace {

// 24,568 characters, the longest text whose second-stage key stays within 32,766 characters.
std::string longestText() {
    std::string text(24568, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>(i % 251);
    }
    return text;
}

struct GoldenDigest {
    const char* name;
    std::string text;
    const char* digest;
};

// Made once with this build's generator, fixed seed and pepper. A change here means that every
// file sealed so far no longer opens.
TEST(Hash, GoldenDigests) {
    const GoldenDigest golden[] = {
        {"empty", "", "@WgvonJ>"},
        {"abc", "abc", "x^FMGR=K"},
        // "Пароль" in Windows-1251 codes.
        {"cyrillic", "\xCF\xE0\xF0\xEE\xEB\xFC", "AFJS]sf>"},
        {"longest", longestText(), "q_U_wwXf"},
    };
    for (const auto& row : golden) {
        EXPECT_EQ(Hash(row.text), row.digest) << row.name;
    }
}

TEST(Hash, IsTwoPepperedStagesOnOneCipher) {
    const std::string text = "salt";
    const std::string pepper(kDigestPepper);
    Cipher cipher;
    cipher.KeyString(text + pepper);
    cipher.Text(text + pepper);
    cipher.DoXor();
    cipher.Stretch();
    cipher.KeyString(cipher.Text());
    cipher.Text(pepper);
    cipher.DoXor();
    cipher.Stretch();
    EXPECT_EQ(Hash(text), cipher.Text());
}

TEST(Hash, EightArmourCharactersForAnyText) {
    for (const std::string& text : {std::string(), std::string(1, '\0'), std::string("12345678"),
                                    std::string(300, '\xFF'), std::string(" .,;:!?\t\r\n")}) {
        const std::string digest = Hash(text);
        ASSERT_EQ(digest.size(), 8u) << text;
        EXPECT_TRUE(std::all_of(digest.begin(), digest.end(), [](char c) {
            return c >= ';' && c <= 'z';
        })) << digest;
    }
}

TEST(Hash, SameTextSameDigestWhateverRanBefore) {
    const std::string first = Hash("salt and password");
    Cipher other;
    other.KeyString("something else");
    other.Text(std::string(1000, 'x'));
    other.DoXor();
    EXPECT_EQ(Hash("salt and password"), first);
}

TEST(Hash, EveryCharacterCounts) {
    // Texts that differ in one character, its position or the length give different digests.
    const std::string texts[] = {"abc", "abd", "bac", "abc ", "ab", std::string("abc\0", 4)};
    for (const auto& a : texts) {
        for (const auto& b : texts) {
            if (&a != &b) {
                EXPECT_NE(Hash(a), Hash(b)) << a << " / " << b;
            }
        }
    }
}

} // namespace
} // namespace kolvex
