#include "cipher/Armour.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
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

// A readable page between two that are not: a version that reads outside a unit put at the
// page's start or end crashes.
class GuardedPage {
public:
    GuardedPage() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
        void* pages =
            mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            throw std::runtime_error("no pages to test with");
        }
        pages_ = static_cast<char*>(pages);
        mprotect(pages_, page_, PROT_NONE);
        mprotect(pages_ + 2 * page_, page_, PROT_NONE);
    }
    ~GuardedPage() { munmap(pages_, 3 * page_); }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    // Where size bytes begin that touch the page's start or its end.
    char* edge(std::size_t size, bool atEnd) { return pages_ + page_ + (atEnd ? page_ - size : 0); }

private:
    std::size_t page_;
    char* pages_ = nullptr;
};

// What sealing wrote before units had versions of their own: the unit's groups stretched whole,
// the two lines cut from them.
std::string linesOf(const std::vector<unsigned char>& unit) {
    const std::string characters = stretched(unit.data(), kUnitCodes, Simd::Scalar, 0);
    return characters.substr(0, kUnitLineWidth) + "\r\n" + characters.substr(kUnitLineWidth) +
           "\r\n";
}

// Every version, the scalar reference too, against those lines.
class UnitArmour : public VectorArmour {
protected:
    // The unit stretched by the version, from a page's edge into guarded bytes.
    std::string stretchedUnit(const std::vector<unsigned char>& unit, bool atEnd,
                              std::size_t shift) {
        char* in = page_.edge(kUnitCodes, atEnd);
        std::copy(unit.begin(), unit.end(), in);
        Guarded out(kUnitBytes, shift);
        stretchUnit(reinterpret_cast<const unsigned char*>(in), out.data(), GetParam());
        EXPECT_TRUE(out.guardsIntact()) << simdName(GetParam()) << " wrote outside the unit";
        return out.content();
    }

    // The codes and verdict of the version on the bytes, from a page's edge into guarded bytes.
    std::pair<std::vector<unsigned char>, bool> shrunkUnit(const std::string& lines, bool atEnd,
                                                           std::size_t shift) {
        char* in = page_.edge(kUnitBytes, atEnd);
        std::copy(lines.begin(), lines.end(), in);
        Guarded out(kUnitCodes, shift);
        const bool fits = shrinkUnit(in, reinterpret_cast<unsigned char*>(out.data()), GetParam());
        EXPECT_TRUE(out.guardsIntact()) << simdName(GetParam()) << " wrote outside the unit";
        const std::string codes = out.content();
        return {{codes.begin(), codes.end()}, fits};
    }

private:
    GuardedPage page_;
};

// Random units, and every code value at every place: each group, the one split by the first
// line's end among them, in each of its lanes.
TEST_P(UnitArmour, StretchGivesTheLinesAndShrinkTheCodesBack) {
    std::mt19937 rng(15);
    constexpr std::size_t kRandom = 500;
    std::vector<std::vector<unsigned char>> units;
    units.reserve(kRandom + 256 * kUnitCodes);
    for (std::size_t i = 0; i < kRandom; ++i) {
        units.push_back(randomCodes(rng, kUnitCodes));
    }
    for (std::size_t at = 0; at < kUnitCodes; ++at) {
        const std::vector<unsigned char> around = randomCodes(rng, kUnitCodes);
        for (unsigned value = 0; value < 256; ++value) {
            units.push_back(around);
            units.back()[at] = static_cast<unsigned char>(value);
        }
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool atEnd = i % 2 == 0;
        const std::string lines = stretchedUnit(units[i], atEnd, i % 8);
        ASSERT_EQ(lines, linesOf(units[i])) << simdName(GetParam()) << ", unit " << i;
        ASSERT_EQ(shrunkUnit(lines, !atEnd, i % 5), std::make_pair(units[i], true))
            << simdName(GetParam()) << ", unit " << i;
    }
}

TEST_P(UnitArmour, ShrinkRefusesOtherLineEndsAndCharactersOutsideTheAlphabet) {
    std::mt19937 rng(16);
    const std::string lines = linesOf(randomCodes(rng, kUnitCodes));
    const std::string first = lines.substr(0, kUnitLineWidth);
    const std::string second = lines.substr(kUnitLineWidth + 2, kUnitLineWidth);
    struct Row {
        const char* name;
        std::string lines;
    };
    std::vector<Row> rows = {
        {"the first line's end one on", first + "a\r\n" + second.substr(1) + "\r\n"},
        {"the first line's end one back",
         first.substr(0, 69) + "\r\n" + first.substr(69) + second + "\r\n"},
        {"the second line's end one back",
         first + "\r\n" + second.substr(0, 69) + "\r\n" + second.substr(69)},
        {"no line ends", first + "ab" + second + "cd"},
        {"the first line without its end", first + second + "\r\nab"},
        {"the second line without its end", first + "\r\n" + second + "ab"},
        {"LF only", first + "\n" + second + "\nab"},
        {"LF only after the first line", first + "\n" + second + "\r\na"},
        {"LF only after the second line", first + "\r\n" + second + "\na"},
        {"CR only after the second line", first + "\r\n" + second + "\ra"},
        {"LF CR", first + "\n\r" + second + "\n\r"},
        {"CR CR", first + "\r\r" + second + "\r\n"},
    };
    // Just outside the alphabet, and values with only the sixth or seventh bit wrong, at every
    // character: in each line, and in the group the first line's end splits.
    for (std::size_t at = 0; at < kUnitBytes; ++at) {
        if (at % (kUnitLineWidth + 2) >= kUnitLineWidth) {
            continue;
        }
        for (const char bad : {':', '{', '\0', '\x80', '\xff', '\r', '\n'}) {
            rows.push_back({"a character outside the alphabet", lines});
            rows.back().lines[at] = bad;
        }
    }
    ASSERT_TRUE(shrunkUnit(lines, true, 0).second);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].lines.size(), kUnitBytes) << rows[i].name;
        EXPECT_FALSE(shrunkUnit(rows[i].lines, i % 2 == 0, i % 5).second)
            << simdName(GetParam()) << ": " << rows[i].name << ", row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Simd, UnitArmour,
                         testing::Values(Simd::Scalar, Simd::Ssse3, Simd::Avx2, Simd::Avx512),
                         [](const testing::TestParamInfo<Simd>& simd) {
                             return std::string(simdName(simd.param));
                         });

// What runs unless a version is asked for: the widest this CPU runs, giving the scalar bytes.
TEST(Armour, TheVersionChosenIsTheWidestThisCpuRunsAndGivesTheScalarBytes) {
    const Simd best = bestSimd();
    EXPECT_TRUE(cpuSupports(best));
    for (const Simd wider : {Simd::Ssse3, Simd::Avx2, Simd::Avx512}) {
        if (wider > best) {
            EXPECT_FALSE(cpuSupports(wider)) << simdName(wider) << " runs here too";
        }
    }
    std::vector<unsigned char> codes(3 * kUnitCodes + 7);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        codes[i] = static_cast<unsigned char>(i * 151 + 7);
    }
    std::string chosen(stretchedLength(codes.size()), '\0');
    std::string scalar(chosen.size(), '\0');
    stretch(codes.data(), codes.size(), chosen.data());
    stretch(codes.data(), codes.size(), scalar.data(), Simd::Scalar);
    EXPECT_EQ(chosen, scalar);
    std::vector<unsigned char> back(codes.size());
    EXPECT_TRUE(shrink(chosen.data(), chosen.size(), back.data()));
    EXPECT_EQ(back, codes);
    std::printf("armour and stream run the %s version here\n", simdName(best));
}

} // namespace
} // namespace kolvex::armour
