#include "runtime/Generator.h"

#include <gtest/gtest.h>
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

TEST(Generator, OneInstancePerProcess) {
    EXPECT_EQ(&generator(), &generator());
}

} // namespace
} // namespace kolvex
