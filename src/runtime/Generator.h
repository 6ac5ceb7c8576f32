#pragma once

#include "runtime/Simd.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace kolvex {

// The process-wide pseudo-random generator that every Cipher shares. Its algorithm is part of
// the sealed-file format: a file sealed under one generator opens only under the same one, so
// nothing here may change once files exist. Golden tests freeze it.
//
// State: one 64-bit word. next() steps it by a fixed odd constant and hashes it with one
// 64x64->128-bit multiply (the wyrand construction), so the stream is counter-based and cheap;
// the top 24 bits of the hash give a float k / 2^24 in [0, 1), which makes r * 256 exact.
// reseed() sets the state from the bits of its negative argument alone; mix() folds the bits of
// a value into the current state. Both use the SplitMix64 finaliser.
class Generator {
public:
    // The next value in [0, 1), a multiple of 2^-24.
    float next() {
        last_ = toUnit(hash(state_ += kStep));
        return last_;
    }

    // XORs each of the n codes with floor(next() * 256), in order: the same values and the same
    // final state as n calls of next(), without the float round trip per byte.
    void xorWithStream(unsigned char* codes, std::size_t n) {
        xorStream(state_, 0, codes, n);
        skip(n);
    }

    // The state the stream of the next draws starts from.
    std::uint64_t state() const noexcept { return state_; }

    // Moves on by n draws at once, with the state and the last value that n calls of next()
    // would leave: the state moves by a fixed step per draw, so that is O(1).
    void skip(std::uint64_t n) noexcept {
        if (n > 0) {
            state_ += n * kStep;
            last_ = toUnit(hash(state_));
        }
    }

    // XORs the n codes with the stream bytes offset..offset + n - 1 of the stream that starts at
    // origin, without touching any generator. Byte i of that stream is the top byte of
    // hash(origin + (i + 1) * step), so any stretch of it is computed on its own, on any thread,
    // and several counters at once. There are a scalar and, on x86, an AVX2 and an AVX-512
    // version (SSSE3 runs the scalar one); all give the same bytes.
    static void xorStream(std::uint64_t origin, std::uint64_t offset, unsigned char* codes,
                          std::size_t n, Simd simd = bestSimd());

    // For a negative x: the state from x alone, then the first value of that sequence.
    float reseed(float x);

    // A new state from the old one and the bits of v.
    void mix(float v);

    // The classic random-number function: a negative x reseeds, zero returns the last value again
    // without advancing, a positive x gives the next value.
    float random(float x);

private:
    static std::uint64_t hash(std::uint64_t state) {
        __extension__ using Wide = unsigned __int128;
        const Wide product = static_cast<Wide>(state) * (state ^ kMulKey);
        return static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
    }
    static void xorScalar(std::uint64_t first, unsigned char* codes, std::size_t n);
    // The vector versions, where the build's CPU family has them (GeneratorX86.cpp): XORs the
    // first whole steps of the n codes and returns how many it did; 0 where there is none.
    static std::size_t xorVector(std::uint64_t first, unsigned char* codes, std::size_t n,
                                 Simd simd);
    static float toUnit(std::uint64_t hashed) {
        return static_cast<float>(hashed >> 40) * 0x1p-24f;
    }

    static constexpr std::uint64_t kStep = 0xa0761d6478bd642fULL;
    static constexpr std::uint64_t kMulKey = 0xe7037ed1a0b428dbULL;

    std::uint64_t state_ = 0;
    float last_ = 0.0f;
};

// The one generator of the process.
Generator& generator();

// Held by whatever keys or draws from the one generator, for as long as it does: sealing, opening
// and the window's look at a path run on threads of their own, and a key schedule or a digest on
// one of them would otherwise change another's stream.
std::mutex& generatorLock();

} // namespace kolvex
