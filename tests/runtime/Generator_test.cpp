#include "runtime/Generator.h"

#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace kolvex {
namespace {

// Frozen: these values are part of the sealed-file format.
TEST(Generator, GoldenSequenceAfterReseedAndMix) {
    Generator g;
    EXPECT_EQ(g.reseed(-23117.0f), 0x1.3bd85cp-2f);
    g.mix(0.5f);
    const std::vector<float> expected = {0x1.5c85f2p-1f, 0x1.741f5p-4f, 0x1.de86d4p-2f,
                                         0x1.5acb94p-1f};
    for (const float value : expected) {
        EXPECT_EQ(g.next(), value);
    }
}

TEST(Generator, ReseedDependsOnTheArgumentAlone) {
    Generator fresh;
    Generator used;
    for (int i = 0; i < 1000; ++i) {
        used.next();
    }
    used.mix(0.25f);
    EXPECT_EQ(fresh.reseed(-7.5f), used.reseed(-7.5f));
    EXPECT_EQ(fresh.next(), used.next());
    EXPECT_NE(Generator().reseed(-7.5f), Generator().reseed(-7.25f));
}

TEST(Generator, MixDependsOnStateAndValue) {
    Generator a;
    Generator b;
    Generator c;
    a.reseed(-1.0f);
    b.reseed(-1.0f);
    c.reseed(-2.0f);
    a.mix(0.5f);
    b.mix(0.75f);
    c.mix(0.5f);
    const float fromA = a.next();
    EXPECT_NE(fromA, b.next());
    EXPECT_NE(fromA, c.next());
}

TEST(Generator, RandomFunctionDispatchesOnTheSign) {
    Generator g;
    const float first = g.random(-3.0f);
    EXPECT_EQ(Generator().reseed(-3.0f), first);
    EXPECT_EQ(g.random(0.0f), first); // zero repeats the last value without advancing
    const float second = g.random(1.0f);
    EXPECT_EQ(g.random(-0.0f), second);
    Generator h;
    h.reseed(-3.0f);
    EXPECT_EQ(h.next(), second);
}

TEST(Generator, ValuesAreMultiplesOfTwoToTheMinus24BelowOne) {
    Generator g;
    g.reseed(-1.0f);
    for (int i = 0; i < 100000; ++i) {
        const float r = g.next();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        const float scaled = r * 16777216.0f;
        ASSERT_EQ(scaled, static_cast<float>(static_cast<long>(scaled)));
    }
}

TEST(Generator, StreamXorEqualsOneNextPerCode) {
    Generator bulk;
    Generator single;
    bulk.reseed(-9.0f);
    single.reseed(-9.0f);
    std::vector<unsigned char> codes(1000, 0x5A);
    bulk.xorWithStream(codes.data(), codes.size());
    for (const unsigned char code : codes) {
        const auto k = static_cast<unsigned>(single.next() * 256.0f);
        ASSERT_EQ(code, 0x5A ^ k);
    }
    EXPECT_EQ(bulk.random(0.0f), single.random(0.0f));
    EXPECT_EQ(bulk.next(), single.next());
    bulk.xorWithStream(codes.data(), 0); // draws nothing
    EXPECT_EQ(bulk.next(), single.next());
}

// The stream bytes that next() gives from a state, one call per byte: the reference.
std::vector<unsigned char> streamByNext(Generator from, std::size_t n) {
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes) {
        b = static_cast<unsigned char>(from.next() * 256.0f);
    }
    return bytes;
}

TEST(Generator, StreamAtAnyOffsetIsTheStreamThatNextGives) {
    Generator g;
    g.reseed(-5.0f);
    g.mix(0.125f);
    const std::vector<unsigned char> reference = streamByNext(g, 400);
    for (const std::size_t offset : {0u, 1u, 7u, 31u, 32u, 33u, 100u}) {
        std::vector<unsigned char> codes(reference.size() - offset, 0);
        Generator::xorStream(g.state(), offset, codes.data(), codes.size(), Simd::Scalar);
        ASSERT_EQ(codes,
                  std::vector<unsigned char>(
                      reference.begin() + static_cast<std::ptrdiff_t>(offset), reference.end()))
            << offset;
    }
}

TEST(Generator, SkipLeavesWhatThatManyDrawsLeave) {
    for (const std::uint64_t n : {0u, 1u, 2u, 1000u, 123457u}) {
        Generator skipped;
        Generator drawn;
        skipped.reseed(-11.0f);
        drawn.reseed(-11.0f);
        skipped.skip(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            drawn.next();
        }
        EXPECT_EQ(skipped.state(), drawn.state()) << n;
        EXPECT_EQ(skipped.random(0.0f), drawn.random(0.0f)) << n; // the last value too
        EXPECT_EQ(skipped.next(), drawn.next()) << n;
    }
}

// Each vector version against the scalar one; a version this CPU lacks is skipped, saying so.
class VectorStream : public testing::TestWithParam<Simd> {
protected:
    void SetUp() override {
        if (!cpuSupports(GetParam())) {
            GTEST_SKIP() << "this CPU lacks " << simdName(GetParam())
                         << ": only the versions it runs are compared";
        }
    }
};

TEST_P(VectorStream, GivesTheScalarBytesAtEveryLengthOffsetAndAlignment) {
    std::mt19937_64 rng(21);
    for (std::size_t n = 0; n <= 300; ++n) {
        const std::uint64_t origin = rng();
        const std::uint64_t offset = rng() % 100000;
        const std::size_t shift = n % 8;
        std::vector<unsigned char> text(n + shift + 32);
        for (auto& c : text) {
            c = static_cast<unsigned char>(rng());
        }
        std::vector<unsigned char> expected = text;
        Generator::xorStream(origin, offset, expected.data() + shift, n, Simd::Scalar);
        Generator::xorStream(origin, offset, text.data() + shift, n, GetParam());
        ASSERT_EQ(text, expected) << "n = " << n << ", shift = " << shift;
    }
}

TEST_P(VectorStream, GivesTheScalarBytesOverALargeInputFromAFarOffset) {
    std::vector<unsigned char> text((std::size_t{1} << 20) + 5, 0x33);
    std::vector<unsigned char> expected = text;
    const std::uint64_t origin = 0xfedcba9876543210ULL;
    const std::uint64_t offset = (std::uint64_t{5} << 32) + 3; // beyond 4 GiB
    Generator::xorStream(origin, offset, expected.data() + 1, expected.size() - 1, Simd::Scalar);
    Generator::xorStream(origin, offset, text.data() + 1, text.size() - 1, GetParam());
    EXPECT_EQ(text, expected);
}

// The vector versions build the 128-bit product from narrower pieces. A carry between pieces
// that is lost, or one too many, reaches the top byte only through a run of zeros or ones above
// it, which random states almost never meet. These states were searched for: the product of each
// has bits 92..119 all zero (the first eight) or all one (the last eight).
TEST_P(VectorStream, GivesTheScalarBytesWhereACarryRunsIntoTheTopByte) {
    const std::uint64_t states[] = {
        0x50ca084e464e5351ULL, 0xe9475b8b716e12eeULL, 0xdb9f9ccc4ca8ccf7ULL, 0x0ac42d5b1d7b4f5aULL,
        0x5a81b3912ba193a2ULL, 0x428378586fdc9f4dULL, 0xa744ed0e1dc962a7ULL, 0xea1c428da28f604cULL,
        0x23397e9b89bb917cULL, 0xdb9f9ccc79dd6b71ULL, 0x50ca0831e42b397fULL, 0x81aadc7180e41f5eULL,
        0x6069f4dfcf883727ULL, 0xce0145bc9c23bb11ULL, 0xa744ed0e09b8870fULL, 0xf4de6561cd307a5eULL};
    std::mt19937_64 rng(19);
    for (const std::uint64_t state : states) {
        // Each state at every position of a vector step: byte p is drawn from origin +
        // (offset + p + 1) * step, modulo 2^64, so the offset -1 - p draws byte p from the origin.
        for (std::uint64_t p = 0; p < 64; ++p) {
            std::vector<unsigned char> text(128);
            for (auto& c : text) {
                c = static_cast<unsigned char>(rng());
            }
            std::vector<unsigned char> expected = text;
            const std::uint64_t offset = std::uint64_t{0} - 1 - p;
            Generator::xorStream(state, offset, expected.data(), expected.size(), Simd::Scalar);
            Generator::xorStream(state, offset, text.data(), text.size(), GetParam());
            ASSERT_EQ(text, expected) << std::hex << "state " << state << std::dec << " at " << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Simd, VectorStream, testing::Values(Simd::Avx2, Simd::Avx512),
                         [](const testing::TestParamInfo<Simd>& simd) {
                             return std::string(simdName(simd.param));
                         });

// Every thread keys and draws from the same generator under the same lock: what one thread
// leaves there, another finds, and while one holds the lock, another cannot take it.
TEST(Generator, OneGeneratorAndOneLockForEveryThread) {
    std::thread([] {
        const std::lock_guard lock(generatorLock());
        generator().reseed(-3.0f);
    }).join();
    {
        Generator alone;
        const float first = alone.reseed(-3.0f);
        const std::lock_guard lock(generatorLock());
        EXPECT_EQ(generator().state(), alone.state());
        EXPECT_EQ(generator().random(0.0f), first);
    }

    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        const std::lock_guard lock(generatorLock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    const bool taken = generatorLock().try_lock();
    if (taken) {
        generatorLock().unlock();
    }
    release.set_value();
    holder.join();
    EXPECT_FALSE(taken) << "another thread held the lock";
}

} // namespace
} // namespace kolvex
