#include "runtime/Generator.h"

#include <immintrin.h>

namespace kolvex {
namespace {

// 32 codes a step, as four lanes of eight counters: lane j holds the states of codes 8j..8j+7,
// one vector per code of the eight, so that the top bytes pack in code order. The 64x64-bit
// product comes from four 32x32 ones; only the top byte of (high ^ low) is needed.
__attribute__((target("avx2"))) std::size_t xorAvx2(std::uint64_t first, unsigned char* codes,
                                                    std::size_t n, std::uint64_t step,
                                                    std::uint64_t mulKey) {
    std::size_t i = 0;
    if (n >= 32) {
        const __m256i key = _mm256_set1_epi64x(static_cast<long long>(mulKey));
        const __m256i low32 = _mm256_set1_epi64x(0xffffffffLL);
        // The states wrap modulo 2^64 on purpose; a lane takes their bits as they are.
        const auto lane = [](std::uint64_t bits) { return static_cast<long long>(bits); };
        const __m256i stride = _mm256_set1_epi64x(lane(32 * step));
        const auto at = [first, step, lane](std::uint64_t k) { return lane(first + k * step); };
        __m256i lanes = _mm256_setr_epi64x(at(0), at(8), at(16), at(24));
        __m256i codeStep[8];
        for (unsigned m = 0; m < 8; ++m) {
            codeStep[m] = _mm256_set1_epi64x(lane(m * step));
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
                const __m256i mid = _mm256_add_epi64(
                    _mm256_add_epi64(_mm256_srli_epi64(ll, 32), _mm256_and_si256(lh, low32)),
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
    return i;
}

} // namespace

std::size_t Generator::xorVector(std::uint64_t first, unsigned char* codes, std::size_t n,
                                 Simd simd) {
    return simd == Simd::Avx2 ? xorAvx2(first, codes, n, kStep, kMulKey) : 0;
}

} // namespace kolvex
