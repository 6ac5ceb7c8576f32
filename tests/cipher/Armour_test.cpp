#include "cipher/Armour.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace kolvex::armour {
namespace {

std::vector<unsigned char> randomCodes(std::mt19937& rng, std::size_t n) {
    std::uniform_int_distribution<int> code(0, 255);
    std::vector<unsigned char> codes(n);
    for (auto& c : codes) {
        c = static_cast<unsigned char>(code(rng));
    }
    return codes;
}

// Characters mostly of the alphabet, with a few outside it when junk is asked for.
std::string randomCharacters(std::mt19937& rng, std::size_t n, bool junk) {
    std::uniform_int_distribution<int> inside(';', 'z');
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> percent(0, 99);
    std::string text(n, '\0');
    for (auto& c : text) {
        c = static_cast<char>(junk && percent(rng) < 5 ? any(rng) : inside(rng));
    }
    return text;
}

// Output buffers carry guard bytes on both sides: a vector store past the end shows there.
constexpr std::size_t kGuard = 64;
constexpr char kGuardByte = '\x5a';

struct Guarded {
    Guarded(std::size_t length, std::size_t shift)
        : bytes(length + 2 * kGuard + shift, kGuardByte), begin(kGuard + shift), size(length) {}
    char* data() { return bytes.data() + begin; }
    std::string content() const { return bytes.substr(begin, size); }
    bool guardsIntact() const {
        return bytes.substr(0, begin).find_first_not_of(kGuardByte) == std::string::npos &&
               bytes.substr(begin + size).find_first_not_of(kGuardByte) == std::string::npos;
    }
    std::string bytes;
    std::size_t begin;
    std::size_t size;
};

std::string stretched(const unsigned char* in, std::size_t n, Simd simd, std::size_t shift) {
    Guarded out(stretchedLength(n), shift);
    stretch(in, n, out.data(), simd);
    EXPECT_TRUE(out.guardsIntact()) << simdName(simd) << " wrote outside, n = " << n;
    return out.content();
}

std::pair<std::string, bool> shrunk(const char* in, std::size_t length, Simd simd,
                                    std::size_t shift) {
    Guarded out(shrunkLength(length), shift);
    const bool inside = shrink(in, length, reinterpret_cast<unsigned char*>(out.data()), simd);
    EXPECT_TRUE(out.guardsIntact()) << simdName(simd) << " wrote outside, length = " << length;
    return {out.content(), inside};
}

// Each vector version against the scalar reference; a version this CPU lacks is skipped, and
// the skip says so.
class VectorArmour : public testing::TestWithParam<Simd> {
protected:
    void SetUp() override {
        if (!cpuSupports(GetParam())) {
            GTEST_SKIP() << "this CPU lacks " << simdName(GetParam())
                         << ": only the versions it runs are compared";
        }
    }
};

TEST_P(VectorArmour, StretchGivesTheScalarCharactersAtEveryLengthAndOffset) {
    std::mt19937 rng(11);
    for (std::size_t n = 0; n <= 300; ++n) {
        for (std::size_t offset = 0; offset < 8; ++offset) {
            const std::vector<unsigned char> source = randomCodes(rng, n + offset);
            const unsigned char* in = source.data() + offset;
            ASSERT_EQ(stretched(in, n, GetParam(), offset), stretched(in, n, Simd::Scalar, 0))
                << "n = " << n << ", offset = " << offset;
        }
    }
}

TEST_P(VectorArmour, ShrinkGivesTheScalarCodesAndVerdictAtEveryLengthAndOffset) {
    std::mt19937 rng(12);
    for (const bool junk : {false, true}) {
        for (std::size_t length = 0; length <= 300; ++length) {
            for (std::size_t offset = 0; offset < 8; ++offset) {
                const std::string source = randomCharacters(rng, length + offset, junk);
                const char* in = source.data() + offset;
                ASSERT_EQ(shrunk(in, length, GetParam(), offset),
                          shrunk(in, length, Simd::Scalar, 0))
                    << "length = " << length << ", offset = " << offset << ", junk = " << junk;
            }
        }
    }
}

TEST_P(VectorArmour, ShrinkFindsOneCharacterOutsideTheAlphabetAnywhere) {
    std::mt19937 rng(13);
    const std::string valid = randomCharacters(rng, 200, false);
    ASSERT_TRUE(shrunk(valid.data(), valid.size(), GetParam(), 0).second);
    // Just below and above the alphabet, and values with only the sixth or seventh bit wrong.
    for (const char bad : {':', '{', '\0', '\x80', '\xff', '\r', '\n'}) {
        for (std::size_t at = 0; at < valid.size(); ++at) {
            std::string text = valid;
            text[at] = bad;
            ASSERT_FALSE(shrunk(text.data(), text.size(), GetParam(), 0).second)
                << "code " << static_cast<int>(static_cast<unsigned char>(bad)) << " at " << at;
        }
    }
}

TEST_P(VectorArmour, LargeInputsMatchTheScalarVersionAndRoundTrip) {
    std::mt19937 rng(14);
    const std::size_t n = (std::size_t{1} << 20) + 7;
    const std::vector<unsigned char> source = randomCodes(rng, n + 3);
    const unsigned char* in = source.data() + 3;
    const std::string armour = stretched(in, n, GetParam(), 5);
    ASSERT_EQ(armour, stretched(in, n, Simd::Scalar, 0));
    const auto [codes, inside] = shrunk(armour.data(), armour.size(), GetParam(), 1);
    EXPECT_TRUE(inside);
    EXPECT_EQ(codes, std::string(reinterpret_cast<const char*>(in), n));
}

INSTANTIATE_TEST_SUITE_P(Simd, VectorArmour, testing::Values(Simd::Ssse3, Simd::Avx2, Simd::Avx512),
                         [](const testing::TestParamInfo<Simd>& simd) {
                             return std::string(simdName(simd.param));
                         });

TEST(Armour, TheBestVersionIsOneThisCpuRuns) {
    EXPECT_TRUE(cpuSupports(bestSimd()));
    EXPECT_TRUE(cpuSupports(Simd::Scalar));
    std::printf("armour and stream run the %s version here\n", simdName(bestSimd()));
}

} // namespace
} // namespace kolvex::armour
