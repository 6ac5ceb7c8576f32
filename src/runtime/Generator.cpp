#include "runtime/Generator.h"

#include <cstring>
#include <immintrin.h>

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
    if (x == 0.0f) {
        return last_;
    }
    return next();
}

void Generator::xorStream(std::uint64_t origin, std::uint64_t offset, unsigned char* codes,
                          std::size_t n, Simd simd) {
    const std::uint64_t first = origin + (offset + 1) * kStep;
    if (simd == Simd::Avx2) {
        xorAvx2(first, codes, n);
    } else {
        xorScalar(first, codes, n);
    }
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

// 32 codes a step, as four lanes of eight counters: lane j holds the states of codes 8j..8j+7,
// one vector per code of the eight, so that the top bytes pack in code order. The 64x64-bit
// product comes from four 32x32 ones; only the top byte of (high ^ low) is needed.
__attribute__((target("avx2"))) void Generator::xorAvx2(std::uint64_t first,
                                                        unsigned char* codes, std::size_t n) {
    std::size_t i = 0;
    if (n >= 32) {
        const __m256i key = _mm256_set1_epi64x(static_cast<long long>(kMulKey));
        const __m256i low32 = _mm256_set1_epi64x(0xffffffffLL);
        // The states wrap modulo 2^64 on purpose; a lane takes their bits as they are.
        const auto lane = [](std::uint64_t bits) { return static_cast<long long>(bits); };
        const __m256i stride = _mm256_set1_epi64x(lane(32 * kStep));
        const auto at = [first, lane](std::uint64_t k) { return lane(first + k * kStep); };
        __m256i lanes = _mm256_setr_epi64x(at(0), at(8), at(16), at(24));
        __m256i codeStep[8];
        for (unsigned m = 0; m < 8; ++m) {
            codeStep[m] = _mm256_set1_epi64x(lane(m * kStep));
        }
        for (; i + 32 <= n; i += 32) {
            __m256i stream = _mm256_setzero_si256();
            for (unsigned m = 0; m < 8; ++m) {
                const __m256i a = _mm256_add_epi64(lanes, codeStep[m]);
                const __m256i b = _mm256_xor_si256(a, key);
                const __m256i aHigh = _mm256_srli_epi64(a, 32);
                const __m256i bHigh = _mm256_srli_epi64(b, 32);
                const __m256i ll = _mm256_mul_epu32(a, b);
                const __m256i lh = _mm256_mul_epu32(a, bHigh);
                const __m256i hl = _mm256_mul_epu32(aHigh, b);
                const __m256i hh = _mm256_mul_epu32(aHigh, bHigh);
                // Bits 32..63 of the product and their carry into the high half.
                const __m256i mid =
                    _mm256_add_epi64(_mm256_add_epi64(_mm256_srli_epi64(ll, 32),
                                                      _mm256_and_si256(lh, low32)),
                                     _mm256_and_si256(hl, low32));
                const __m256i high = _mm256_add_epi64(
                    _mm256_add_epi64(hh, _mm256_srli_epi64(lh, 32)),
                    _mm256_add_epi64(_mm256_srli_epi64(hl, 32), _mm256_srli_epi64(mid, 32)));
                // The low half's top byte is bits 24..31 of mid.
                const __m256i top = _mm256_and_si256(
                    _mm256_xor_si256(_mm256_srli_epi64(high, 56), _mm256_srli_epi64(mid, 24)),
                    _mm256_set1_epi64x(0xff));
                stream = _mm256_or_si256(
                    stream, _mm256_sll_epi64(top, _mm_cvtsi32_si128(static_cast<int>(8 * m))));
            }
            auto* at32 = reinterpret_cast<__m256i*>(codes + i);
            _mm256_storeu_si256(at32, _mm256_xor_si256(_mm256_loadu_si256(at32), stream));
            lanes = _mm256_add_epi64(lanes, stride);
        }
    }
    xorScalar(first + i * kStep, codes + i, n - i);
}

Generator& generator() {
    static Generator instance;
    return instance;
}

} // namespace kolvex
