#include "cipher/Cipher.h"
#include "format/Hash.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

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

// Each stage keys the one generator and then draws from it; a digest made while another thread
// keys or draws in between comes out wrong. Hash holds the generator meanwhile, so digests made
// on several threads at once, beside a thread that keys the way sealing does, are those made
// alone. (The stages themselves are fixed by the golden digests.)
TEST(Hash, SameDigestsWhileOtherThreadsKeyAndHash) {
    const std::string texts[] = {"", "salt and password", std::string(3000, 'k'), longestText()};
    std::vector<std::string> alone;
    for (const auto& text : texts) {
        alone.push_back(Hash(text));
    }
    const std::string key = "[Kolvex]" + alone[1] + alone[2];
    const std::uint64_t origin = keyedStreamOrigin(key);

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < std::size(texts); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                if (Hash(texts[t]) != alone[t]) {
                    ++wrong;
                }
            }
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < 500; ++round) {
            if (keyedStreamOrigin(key) != origin) {
                ++wrong;
            }
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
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
