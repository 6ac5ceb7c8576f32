#include "runtime/Generator.h"

#include <immintrin.h>

namespace kolvex {
namespace {

// Byte i of the stream is the top byte of hash(s) = high ^ low of the 128-bit product s * (s ^
// key), that is bits 120..127 of the product XORed with bits 56..63. Both versions below take the
// product in pieces narrower than 64 bits, carry exactly between them and pack one byte per
// counter. Lane j holds the counters of codes 8j..8j+7, one vector per code of the eight.

// The states wrap modulo 2^64 on purpose; a lane takes their bits as they are.
long long lane(std::uint64_t bits) {
    return static_cast<long long>(bits);
}

// 32 codes a step in four lanes. The product from four 32x32 ones: cross is a 64-bit sum that
// cannot overflow, and holds the low half's bits 32..63; upper is the high half.
__attribute__((target("avx2"))) __m256i hashTopsAvx2(__m256i a, __m256i key, __m256i keyHigh) {
    const __m256i b = _mm256_xor_si256(a, key);
    // The multiplies take the low 32 bits of each lane: these hold the high ones there.
    const __m256i aHigh = _mm256_shuffle_epi32(a, 0xf5);
    const __m256i bHigh = _mm256_xor_si256(aHigh, keyHigh);
    const __m256i ll = _mm256_mul_epu32(a, b);
    const __m256i lh = _mm256_mul_epu32(a, bHigh);
    const __m256i hl = _mm256_mul_epu32(aHigh, b);
    const __m256i hh = _mm256_mul_epu32(aHigh, bHigh);
    const __m256i cross =
        _mm256_add_epi64(_mm256_add_epi64(_mm256_srli_epi64(ll, 32),
                                          _mm256_blend_epi32(hl, _mm256_setzero_si256(), 0xaa)),
                         lh);
    const __m256i upper = _mm256_add_epi64(_mm256_add_epi64(hh, _mm256_srli_epi64(hl, 32)),
                                           _mm256_srli_epi64(cross, 32));
    // The stream byte in the top byte of each lane.
    return _mm256_xor_si256(upper, _mm256_slli_epi64(cross, 32));
}

__attribute__((target("avx2"))) std::size_t xorAvx2(std::uint64_t first, unsigned char* codes,
                                                    std::size_t n, std::uint64_t step,
                                                    std::uint64_t mulKey) {
    std::size_t i = 0;
    if (n >= 32) {
        const __m256i key = _mm256_set1_epi64x(lane(mulKey));
        const __m256i keyHigh = _mm256_set1_epi64x(lane(mulKey >> 32));
        const __m256i stride = _mm256_set1_epi64x(lane(32 * step));
        const auto at = [first, step](std::uint64_t k) { return lane(first + k * step); };
        __m256i states[8];
        for (unsigned m = 0; m < 8; ++m) {
            states[m] = _mm256_setr_epi64x(at(m), at(8 + m), at(16 + m), at(24 + m));
        }
        // Packing: pairs, then fours, then eights of bytes, each level a shift and a blend.
        const __m256i second = _mm256_set1_epi16(static_cast<short>(0xff00));
        const __m256i secondPair = _mm256_set1_epi32(static_cast<int>(0xffff0000));
        const __m256i secondFour = _mm256_set1_epi64x(lane(0xffffffff00000000ULL));
        for (; i + 32 <= n; i += 32) {
            __m256i tops[8];
            for (unsigned m = 0; m < 8; ++m) {
                tops[m] = hashTopsAvx2(states[m], key, keyHigh);
                states[m] = _mm256_add_epi64(states[m], stride);
            }
            __m256i pairs[4];
            for (std::size_t p = 0; p < 4; ++p) {
                pairs[p] =
                    _mm256_blendv_epi8(_mm256_srli_epi64(tops[2 * p], 8), tops[2 * p + 1], second);
            }
            const __m256i low =
                _mm256_blendv_epi8(_mm256_srli_epi64(pairs[0], 16), pairs[1], secondPair);
            const __m256i high =
                _mm256_blendv_epi8(_mm256_srli_epi64(pairs[2], 16), pairs[3], secondPair);
            const __m256i stream = _mm256_blendv_epi8(_mm256_srli_epi64(low, 32), high, secondFour);
            auto* at32 = reinterpret_cast<__m256i*>(codes + i);
            _mm256_storeu_si256(at32, _mm256_xor_si256(_mm256_loadu_si256(at32), stream));
        }
    }
    return i;
}

// Shifts right each 64-bit lane: _mm512_srli_epi64 would do, but GCC 12 warns that its source is
// used uninitialised (the intrinsic's undefined pass-through, GCC bug 105593).
__attribute__((target("avx512f"))) __m512i shiftRight(__m512i lanes, unsigned bits) {
    using Unsigned = std::uint64_t __attribute__((vector_size(64)));
    return reinterpret_cast<__m512i>(reinterpret_cast<Unsigned>(lanes) >> bits);
}

// 64 codes a step in eight lanes. The product from 52-bit pieces (IFMA multiplies 52x52 bits and
// adds the low or high 52 bits of the product): with a = a1 * 2^52 + a0 and b likewise,
// s = hi(a0 b0) + lo(a0 b1) + lo(a1 b0) holds the product's bits 52..63 at its bits 0..11, and
// t = hi(a0 b1) + hi(a1 b0) + a1 b1 + (s >> 52) is the product >> 104. The stream byte is bits
// 16..23 of t XORed with bits 4..11 of s; one multishift per vector moves each into its code's
// byte.
__attribute__((target("avx512f,avx512bw,avx512ifma,avx512vbmi"))) std::size_t
xorAvx512(std::uint64_t first, unsigned char* codes, std::size_t n, std::uint64_t step,
          std::uint64_t mulKey) {
    std::size_t i = 0;
    if (n >= 64) {
        const __m512i key = _mm512_set1_epi64(lane(mulKey));
        const __m512i keyTop = _mm512_set1_epi64(lane(mulKey >> 52));
        const __m512i stride = _mm512_set1_epi64(lane(64 * step));
        const __m512i fromT = _mm512_set1_epi8(16);
        const __m512i fromS = _mm512_set1_epi8(4);
        const __m512i zero = _mm512_setzero_si512();
        const auto at = [first, step](std::uint64_t k) { return lane(first + k * step); };
        __m512i states[8];
        for (unsigned m = 0; m < 8; ++m) {
            states[m] = _mm512_setr_epi64(at(m), at(8 + m), at(16 + m), at(24 + m), at(32 + m),
                                          at(40 + m), at(48 + m), at(56 + m));
        }
        for (; i + 64 <= n; i += 64) {
            __m512i highBytes = zero;
            __m512i lowBytes = zero;
            for (unsigned m = 0; m < 8; ++m) {
                // IFMA reads the low 52 bits of a and b: they are a0 and b0.
                const __m512i a = states[m];
                const __m512i b = _mm512_xor_si512(a, key);
                const __m512i a1 = shiftRight(a, 52);
                const __m512i b1 = _mm512_xor_si512(a1, keyTop);
                __m512i s = _mm512_madd52hi_epu64(zero, a, b);
                s = _mm512_madd52lo_epu64(s, a, b1);
                s = _mm512_madd52lo_epu64(s, a1, b);
                __m512i t = _mm512_madd52hi_epu64(shiftRight(s, 52), a, b1);
                t = _mm512_madd52hi_epu64(t, a1, b);
                t = _mm512_madd52lo_epu64(t, a1, b1);
                const __mmask64 byteM = 0x0101010101010101ULL << m;
                highBytes = _mm512_mask_multishift_epi64_epi8(highBytes, byteM, fromT, t);
                lowBytes = _mm512_mask_multishift_epi64_epi8(lowBytes, byteM, fromS, s);
                states[m] = _mm512_add_epi64(a, stride);
            }
            void* at64 = codes + i;
            // 0x96: the XOR of the three.
            _mm512_storeu_si512(at64, _mm512_ternarylogic_epi64(_mm512_loadu_si512(at64), highBytes,
                                                                lowBytes, 0x96));
        }
    }
    return i;
}

} // namespace

std::size_t Generator::xorVector(std::uint64_t first, unsigned char* codes, std::size_t n,
                                 Simd simd) {
    switch (simd) {
    case Simd::Avx512:
        return xorAvx512(first, codes, n, kStep, kMulKey);
    case Simd::Avx2:
        return xorAvx2(first, codes, n, kStep, kMulKey);
    case Simd::Ssse3: // too narrow to gain: the scalar version runs
    case Simd::Scalar:
        break;
    }
    return 0;
}

} // namespace kolvex
