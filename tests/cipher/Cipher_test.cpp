/*
 * Pins down the cipher in two halves: an XOR with a keyed stream, and an armour that turns bytes
 * into characters from ';' to 'z' and back. Known answers fix the exact output, while round trips
 * over seeded random texts cover many lengths. Keying resets a generator that all Cipher objects
 * share, and each XOR then draws on from wherever that generator stands. A test must therefore
 * finish one stream before it keys another, and must key again to repeat one. The armour steps are
 * run on ciphers that were not keyed.
 */
#include "cipher/Cipher.h"
#include "runtime/Generator.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace kolvex {
namespace {

using Codes = std::vector<int>;

std::string bytes(const Codes& codes) {
    std::string text;
    for (const int c : codes) {
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// Going through unsigned char keeps codes in 0 to 255: where char is signed, '\xFF' would
// otherwise become -1 and not match 255.
Codes codesOf(const std::string& text) {
    Codes codes;
    for (const char c : text) {
        codes.push_back(static_cast<unsigned char>(c));
    }
    return codes;
}

// The first n stream bytes of a key: the XOR of n zero codes.
std::string streamOf(const std::string& key, std::size_t n) {
    Cipher cipher;
    cipher.KeyString(key);
    cipher.Text(std::string(n, '\0'));
    cipher.DoXor();
    return cipher.Text();
}

// The step is a member pointer, so one helper serves both Stretch and Shrink. The cipher gets no
// key here; DoXor passed this way would depend on what the generator did before.
std::string transformed(const std::string& text, void (Cipher::*step)()) {
    Cipher cipher;
    cipher.Text(text);
    (cipher.*step)();
    return cipher.Text();
}

std::string randomText(std::mt19937& rng, std::size_t n) {
    std::uniform_int_distribution<int> code(0, 255);
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text.push_back(static_cast<char>(code(rng)));
    }
    // Make sure the extremes occur.
    if (n >= 2) {
        text[0] = '\0';
        text[n - 1] = '\xFF';
    }
    return text;
}

// The codes run from 32 to 126 and repeat every 95 characters.
std::string longKey() {
    std::string key;
    for (int i = 0; i < 32766; ++i) {
        key.push_back(static_cast<char>(32 + i % 95));
    }
    return key;
}

// Frozen: the sealed-file format. A change here makes every file sealed so far unopenable.
TEST(Cipher, GoldenStreams) {
    struct Case {
        const char* name;
        std::string key;
        Codes stream;
    };
    // The key with code 0 is built with an explicit length, since a plain literal would end at the
    // zero and leave just "a".
    const Case cases[] = {
        {"empty key", "", {145, 255, 102, 22, 159, 56, 219, 56, 33, 2, 164, 159, 39, 240, 19, 236}},
        {"header",
         "[Kolvex]RtuQ;zkXpH`b^_Oo",
         {185, 120, 90, 118, 211, 6, 124, 232, 77, 17, 107, 231, 133, 51, 26, 131}},
        {"code 0 in the key",
         std::string("a\0b", 3),
         {233, 252, 3, 49, 66, 41, 61, 138, 190, 213, 121, 177, 194, 62, 176, 221}},
        {"32766 characters",
         longKey(),
         {218, 67, 127, 212, 57, 48, 188, 126, 47, 194, 25, 88, 169, 167, 49, 107}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codesOf(streamOf(c.key, 16)), c.stream) << c.name;
    }
}

TEST(Cipher, EmptyKeyGivesTheStreamRightAfterTheReset) {
    Generator& gen = generator();
    // The expected bytes are drawn in full before streamOf is called, because its keying resets
    // this same generator.
    gen.mix(gen.reseed(static_cast<float>(Cipher::kFixedSeed)));
    std::string expected;
    for (int i = 0; i < 32; ++i) {
        // A draw of 0.5 gives 128. The step through int matters: converting a float such as 200.0
        // straight to a signed char is undefined.
        expected.push_back(static_cast<char>(static_cast<int>(gen.next() * 256.0f)));
    }
    EXPECT_EQ(streamOf("", 32), expected);
}

TEST(Cipher, KeysOfAnyLengthAreProcessed) {
    // Beyond a 16-bit counter's reach; each longer key still gives its own stream.
    const std::string key(70000, 'k');
    const std::string stream = streamOf(key, 32);
    EXPECT_EQ(stream, streamOf(key, 32));
    EXPECT_NE(stream, streamOf(key + "k", 32));
}

TEST(Cipher, KeyingAgainRestartsTheStreamWhateverRanBetween) {
    Cipher cipher;
    cipher.KeyString("secret");
    cipher.Text(std::string(40, '\0'));
    cipher.DoXor();
    const std::string first = cipher.Text();

    Cipher other; // another object drawing from the shared generator
    other.KeyString("other key");
    other.Text("interleaved");
    other.DoXor();
    generator().next();

    cipher.KeyString("secret");
    // DoXor left its output in the cipher, so the zeros are set again; XORing that output with the
    // same stream would give zeros, not the stream.
    cipher.Text(std::string(40, '\0'));
    cipher.DoXor();
    EXPECT_EQ(cipher.Text(), first);
    EXPECT_NE(streamOf("secreT", 40), first);
}

TEST(Cipher, XorTwiceWithTheSameKeyGivesTheTextBack) {
    std::mt19937 rng(1);
    for (std::size_t n = 0; n <= 300; ++n) {
        const std::string text = randomText(rng, n);
        // Key lengths cycle through 0 to 39, so the empty key is covered too.
        const std::string key = randomText(rng, n % 40);
        Cipher cipher;
        cipher.KeyString(key);
        cipher.Text(text);
        cipher.DoXor();
        const std::string once = cipher.Text();
        ASSERT_EQ(once.size(), n);
        // A short text can come out unchanged when its few stream bytes happen to be zero, and an
        // empty one always does. From 16 bytes on, that chance is negligible.
        if (n >= 16) {
            ASSERT_NE(once, text);
        }
        // The text is not set again: the cipher still holds the XORed bytes, and only the stream
        // has to restart.
        cipher.KeyString(key);
        cipher.DoXor();
        ASSERT_EQ(cipher.Text(), text) << n;
    }
}

TEST(Cipher, XorContinuesTheStreamAcrossCalls) {
    std::mt19937 rng(2);
    for (std::size_t n1 = 0; n1 <= 20; ++n1) {
        const std::string t1 = randomText(rng, n1);
        const std::string t2 = randomText(rng, 37);
        Cipher whole;
        whole.KeyString("key");
        whole.Text(t1 + t2);
        whole.DoXor();

        // Keyed only after whole has finished, as both draw from the shared generator.
        Cipher parts;
        parts.KeyString("key");
        parts.Text(t1);
        parts.DoXor();
        const std::string first = parts.Text();
        parts.Text(""); // an empty text draws nothing
        parts.DoXor();
        parts.Text(t2);
        parts.DoXor();
        ASSERT_EQ(first + parts.Text(), whole.Text()) << n1;
    }
}

TEST(Cipher, ArmourKnownAnswers) {
    struct Case {
        Codes plain;
        const char* armour;
    };
    // Each character is 59 plus six bits. For "abc" the low six bits are 33, 34 and 35, giving
    // codes 92, 93 and 94; the high bits 1, 1, 1 pack into 16 + 4 + 1 = 21, giving 80, 'P'.
    const Case cases[] = {
        {{}, ""},
        {{97, 98, 99}, "\\]^P"},
        {{97}, "\\K"},
        {{97, 98}, "\\]O"},
        {{0, 0, 0}, ";;;;"},
        {{255, 255, 255}, "zzzz"},
        {{255}, "zk"},
        {{0}, ";;"},
        {{64, 128, 192}, ";;;V"}, // high bits 1, 2, 3: 16 + 8 + 3 = 27
        {{1, 2, 3, 4}, "<=>;?;"}, // a full group, then a short one of one code
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transformed(bytes(c.plain), &Cipher::Stretch), c.armour);
        EXPECT_EQ(codesOf(transformed(c.armour, &Cipher::Shrink)), c.plain) << c.armour;
    }
}

TEST(Cipher, ArmourLengths) {
    const std::pair<std::size_t, std::size_t> stretched[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4},
                                                             {4, 6}, {5, 7}, {6, 8}, {300, 400}};
    for (const auto& [plain, armour] : stretched) {
        EXPECT_EQ(transformed(std::string(plain, 'x'), &Cipher::Stretch).size(), armour);
    }
    // One character of each group, even a short one, carries high bits: 6 characters are groups of
    // 4 and 2, which give 3 + 1 = 4 bytes.
    const std::pair<std::size_t, std::size_t> shrunk[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2},
                                                          {4, 3}, {5, 3}, {6, 4}, {9, 6}};
    for (const auto& [armour, plain] : shrunk) {
        EXPECT_EQ(transformed(std::string(armour, 'P'), &Cipher::Shrink).size(), plain);
    }
}

TEST(Cipher, ShortLastGroupsUseOnlyTheirHighBitFields) {
    // Two characters: bits 4 and 5 of the high-bits character; three: bits 2 to 5.
    EXPECT_EQ(codesOf(transformed(std::string(";") + char(59 + 16 + 15), &Cipher::Shrink)),
              Codes{64});
    // 16 puts 1 in the first field (64) and 8 puts 2 in the second (128). The extra 3 fills the
    // unused third field and must not show.
    EXPECT_EQ(codesOf(transformed(std::string(";;") + char(59 + 16 + 8 + 3), &Cipher::Shrink)),
              (Codes{64, 128}));
    // A fifth character forms a group of its own that stands for nothing.
    EXPECT_EQ(transformed("\\]^Pz", &Cipher::Shrink), "abc");
}

TEST(Cipher, StretchThenShrinkGivesEveryTextBack) {
    std::mt19937 rng(3);
    for (std::size_t n = 0; n <= 400; ++n) {
        const std::string text = randomText(rng, n);
        const std::string armour = transformed(text, &Cipher::Stretch);
        // One more character for each started group of three: 4 bytes give 4 + 2 = 6.
        ASSERT_EQ(armour.size(), n + (n + 2) / 3);
        for (const char c : armour) {
            ASSERT_GE(c, ';');
            ASSERT_LE(c, 'z');
        }
        ASSERT_EQ(transformed(armour, &Cipher::Shrink), text) << n;
    }
}

TEST(Cipher, ShrinkOfAnyBytesIsDefinedAndStaysInside) {
    // Characters outside the alphabet wrap into six bits; the result depends on the text alone.
    std::mt19937 rng(4);
    for (std::size_t n = 0; n <= 64; ++n) {
        const std::string junk = randomText(rng, n);
        const std::string once = transformed(junk, &Cipher::Shrink);
        // One character is lost for each started group of four: 5 give 5 - 2 = 3.
        EXPECT_EQ(once.size(), n - (n + 3) / 4);
        EXPECT_EQ(transformed(junk, &Cipher::Shrink), once);
    }
    // Codes 0 and 64 differ by exactly 64, so after subtracting 59 both leave 5 in the low six
    // bits.
    EXPECT_EQ(transformed(std::string("\x00\x00\x00\x00", 4), &Cipher::Shrink),
              transformed(std::string("\x40\x40\x40\x40", 4), &Cipher::Shrink));
}

TEST(Cipher, TextCrossesTheInterfaceByValue) {
    Cipher cipher;
    std::string given = "abc";
    cipher.Text(given);
    // Changes the caller's string after the call, then the returned one; neither may reach the
    // text held inside.
    given[0] = 'z';
    std::string read = cipher.Text();
    read[1] = 'z';
    EXPECT_EQ(cipher.Text(), "abc");
}

} // namespace
} // namespace kolvex
