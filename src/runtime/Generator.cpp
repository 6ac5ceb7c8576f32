/*
 * Implements reseeding, mixing and the bulk XOR, and holds the shared instance and its lock. A
 * draw's state is the origin plus a multiple of the step, so vector code can hand over to scalar
 * code at any byte without changing the result. generator() takes no lock itself: callers must
 * hold generatorLock() around a whole run of keying and drawing.
 */
#include "runtime/Generator.h"

#include <cstring>

namespace kolvex {
namespace {

std::uint64_t finalise(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t bitsOf(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

} // namespace

float Generator::reseed(float x) {
    state_ = finalise(0x9e3779b97f4a7c15ULL ^ bitsOf(x));
    return next();
}

void Generator::mix(float v) {
    state_ = finalise(state_ ^ (bitsOf(v) * 0xd6e8feb86659fd93ULL));
}

float Generator::random(float x) {
    if (x < 0.0f) {
        return reseed(x);
    }
    // Negative zero also lands here; before any draw the value is 0.
    if (x == 0.0f) {
        return last_;
    }
    return next();
}

void Generator::xorStream(std::uint64_t origin, std::uint64_t offset, unsigned char* codes,
                          std::size_t n, Simd simd) {
    // next() steps before it hashes, so byte 0 belongs to origin + kStep; the sums wrap modulo
    // 2^64 as the state does.
    const std::uint64_t first = origin + (offset + 1) * kStep;
    const std::size_t done = xorVector(first, codes, n, simd);
    xorScalar(first + done * kStep, codes + done, n - done);
}

// first: the state that gives the byte for codes[0].
void Generator::xorScalar(std::uint64_t first, unsigned char* codes, std::size_t n) {
    std::uint64_t state = first;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight counters into one word, one load and store per eight codes.
        for (; i + 8 <= n; i += 8) {
            std::uint64_t stream = 0;
            for (unsigned j = 0; j < 8; ++j, state += kStep) {
                // The hash's top byte equals floor(next() * 256); byte j of a little-endian word
                // lands on codes[i + j].
                stream |= (hash(state) >> 56) << (8 * j);
            }
            std::uint64_t word = 0;
            std::memcpy(&word, codes + i, 8);
            word ^= stream;
            std::memcpy(codes + i, &word, 8);
        }
    }
    for (; i < n; ++i, state += kStep) {
        codes[i] ^= static_cast<unsigned char>(hash(state) >> 56);
    }
}

Generator& generator() {
    static Generator instance;
    return instance;
}

std::mutex& generatorLock() {
    static std::mutex lock;
    return lock;
}

} // namespace kolvex
