#include "cipher/Armour.h"
#include "cipher/ArmourVectors.h"

#include <immintrin.h>

namespace kolvex::armour {
namespace {

constexpr unsigned kBase = kFirst;

// The vector versions work on 32-bit lanes of one group each: codes a, b, c in bytes 0..2 on the
// way in, characters in bytes 0..3 on the way out. They return how many codes (stretch) or
// characters (shrink) they did, always whole groups; the scalar version does the rest.

// Stretch, per lane: the low six bits of each code, and the top two bits of a, b, c into bits
// 4-5, 2-3, 0-1 of the fourth byte; then the alphabet's first code added to every byte (no carry:
// at most 122). Shrink, per lane of values (character - 59): the high-bits character's fields
// back to the top two bits of each code.

// Bits of each lane shifted right, under a mask.
__attribute__((target("ssse3"))) inline __m128i field(__m128i v, int shift, int mask) {
    return _mm_and_si128(_mm_srli_epi32(v, shift), _mm_set1_epi32(mask));
}

__attribute__((target("avx2"))) inline __m256i field(__m256i v, int shift, int mask) {
    return _mm256_and_si256(_mm256_srli_epi32(v, shift), _mm256_set1_epi32(mask));
}

__attribute__((target("ssse3"))) inline __m128i stretchLanes(__m128i v) {
    const __m128i high =
        _mm_or_si128(_mm_or_si128(field(v, 2, 0x30), field(v, 12, 0x0c)), field(v, 22, 3));
    return _mm_add_epi8(_mm_or_si128(field(v, 0, 0x003f3f3f), _mm_slli_epi32(high, 24)),
                        _mm_set1_epi8(static_cast<char>(kBase)));
}

__attribute__((target("avx2"))) inline __m256i stretchLanes(__m256i v) {
    const __m256i high =
        _mm256_or_si256(_mm256_or_si256(field(v, 2, 0x30), field(v, 12, 0x0c)), field(v, 22, 3));
    return _mm256_add_epi8(_mm256_or_si256(field(v, 0, 0x003f3f3f), _mm256_slli_epi32(high, 24)),
                           _mm256_set1_epi8(static_cast<char>(kBase)));
}

__attribute__((target("ssse3"))) inline __m128i shrinkLanes(__m128i d) {
    return _mm_or_si128(_mm_or_si128(field(d, 0, 0x003f3f3f), field(d, 22, 0xc0)),
                        _mm_or_si128(field(d, 12, 0xc000), field(d, 2, 0xc00000)));
}

__attribute__((target("avx2"))) inline __m256i shrinkLanes(__m256i d) {
    return _mm256_or_si256(_mm256_or_si256(field(d, 0, 0x003f3f3f), field(d, 22, 0xc0)),
                           _mm256_or_si256(field(d, 12, 0xc000), field(d, 2, 0xc00000)));
}

// 12 codes -> 16 characters a step; the load reads 16 codes.
__attribute__((target("ssse3"))) std::size_t stretchSsse3(const unsigned char* in, std::size_t n,
                                                          char* out) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 12, out += 16) {
        const __m128i v =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), spread);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), stretchLanes(v));
    }
    return i;
}

// 24 codes -> 32 characters a step, 12 in each half; the loads read 28 codes.
__attribute__((target("avx2"))) std::size_t stretchAvx2(const unsigned char* in, std::size_t n,
                                                        char* out) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    std::size_t i = 0;
    for (; i + 28 <= n; i += 24, out += 32) {
        const __m256i v =
            _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + i + 12),
                                                    reinterpret_cast<const __m128i*>(in + i)),
                                spread);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), stretchLanes(v));
    }
    return i;
}

// 16 characters -> 12 codes a step; the store writes 16 codes, so it stops 4 codes early.
__attribute__((target("ssse3"))) std::size_t shrinkSsse3(const char* in, std::size_t length,
                                                         unsigned char* out, bool& inside) {
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i base = _mm_set1_epi8(static_cast<char>(kBase));
    __m128i seen = _mm_setzero_si128();
    std::size_t p = 0;
    for (; p + 24 <= length; p += 16, out += 12) {
        const __m128i d =
            _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + p)), base);
        seen = _mm_or_si128(seen, d);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(shrinkLanes(d), pack));
    }
    // A value above 63 has one of its top two bits set.
    inside = (_mm_movemask_epi8(seen) | _mm_movemask_epi8(_mm_slli_epi16(seen, 1))) == 0;
    return p;
}

// 32 characters -> 24 codes a step; each half stores 16 codes, so it stops early.
__attribute__((target("avx2"))) std::size_t shrinkAvx2(const char* in, std::size_t length,
                                                       unsigned char* out, bool& inside) {
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i base = _mm256_set1_epi8(static_cast<char>(kBase));
    __m256i seen = _mm256_setzero_si256();
    std::size_t p = 0;
    for (; p + 40 <= length; p += 32, out += 24) {
        const __m256i d =
            _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + p)), base);
        seen = _mm256_or_si256(seen, d);
        const __m256i codes = _mm256_shuffle_epi8(shrinkLanes(d), pack);
        // The low half first: the high half's store overwrites its four spare bytes.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(codes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(codes, 1));
    }
    inside = _mm256_testz_si256(seen, _mm256_set1_epi8(static_cast<char>(0xc0))) != 0;
    return p;
}

} // namespace

std::size_t stretchVector(const unsigned char* in, std::size_t n, char* out, Simd simd) {
    switch (simd) {
    case Simd::Avx512: // no wider version: AVX2 runs
    case Simd::Avx2:
        return stretchAvx2(in, n, out);
    case Simd::Ssse3:
        return stretchSsse3(in, n, out);
    case Simd::Scalar:
        break;
    }
    return 0;
}

std::size_t shrinkVector(const char* in, std::size_t length, unsigned char* out, bool& inside,
                         Simd simd) {
    switch (simd) {
    case Simd::Avx512: // no wider version: AVX2 runs
    case Simd::Avx2:
        return shrinkAvx2(in, length, out, inside);
    case Simd::Ssse3:
        return shrinkSsse3(in, length, out, inside);
    case Simd::Scalar:
        break;
    }
    return 0;
}

} // namespace kolvex::armour
