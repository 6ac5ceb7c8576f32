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

// Whether no value (character - 59) of those seen lies above 63: none has its top two bits set.
__attribute__((target("ssse3"))) inline bool allInside(__m128i seen) {
    return (_mm_movemask_epi8(seen) | _mm_movemask_epi8(_mm_slli_epi16(seen, 1))) == 0;
}

__attribute__((target("ssse3"))) inline __m128i load(const void* at) {
    return _mm_loadu_si128(static_cast<const __m128i*>(at));
}

__attribute__((target("ssse3"))) inline void store(void* at, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(at), v);
}

__attribute__((target("avx2"))) inline void store(void* at, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(at), v);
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
    inside = allInside(seen);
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

// One unit, 105 codes -> 144 bytes and back, four groups to a 128-bit lane. In the unit the first
// line's CR LF stands at 70, inside group 17, so groups 18..34 lie two bytes on from 4 * group.
// The shuffles below: which bytes make up each lane, or where each byte goes.

// The codes of four groups from the bytes at 0, 1 or 4 on.
__attribute__((target("ssse3"))) inline __m128i spreadFrom0() {
    return _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
}
__attribute__((target("ssse3"))) inline __m128i spreadFrom1() {
    return _mm_setr_epi8(1, 2, 3, -1, 4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1);
}
__attribute__((target("ssse3"))) inline __m128i spreadFrom4() {
    return _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
}
__attribute__((target("ssse3"))) inline __m128i unchanged() {
    return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
// Characters 64..79 as bytes 64..79: two bytes left free at 70 for the line end, the last two
// characters falling out.
__attribute__((target("ssse3"))) inline __m128i breakAt6() {
    return _mm_setr_epi8(0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, 12, 13);
}
// Characters 124..139 as bytes 128..143: the first two falling out, the line end after them.
__attribute__((target("ssse3"))) inline __m128i twoDown() {
    return _mm_setr_epi8(2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -1, -1);
}
__attribute__((target("ssse3"))) inline __m128i lineEndAt(int at) {
    alignas(16) char bytes[16] = {};
    bytes[at] = '\r';
    bytes[at + 1] = '\n';
    return _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
}
// Bytes 64..79 without the line end at 70: groups 16..18, then a zero lane.
__attribute__((target("ssse3"))) inline __m128i joinAt6() {
    return _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
}
// A lane's 12 codes packed at bytes 0..11 (zeros after), or at 4..15 (zeros before).
__attribute__((target("ssse3"))) inline __m128i packDown() {
    return _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
}
__attribute__((target("ssse3"))) inline __m128i packUp() {
    return _mm_setr_epi8(-1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14);
}

// Stretch: every store is of characters and line ends in their final place; where two overlap
// they agree. The last two lanes are loaded from codes 89..104, so as to read nothing past them.
__attribute__((target("ssse3"))) inline __m128i stretchFour(const unsigned char* in,
                                                            __m128i spread) {
    return stretchLanes(_mm_shuffle_epi8(load(in), spread));
}

__attribute__((target("ssse3"))) void stretchUnitSsse3(const unsigned char* in, char* out) {
    const __m128i spread = spreadFrom0();
    for (std::size_t g = 0; g < 16; g += 4) {
        store(out + 4 * g, stretchFour(in + 3 * g, spread));
    }
    store(out + 64,
          _mm_or_si128(_mm_shuffle_epi8(stretchFour(in + 48, spread), breakAt6()), lineEndAt(6)));
    for (std::size_t g = 18; g < 30; g += 4) {
        store(out + 4 * g + 2, stretchFour(in + 3 * g, spread));
    }
    store(out + 122, stretchFour(in + 89, spreadFrom1()));
    store(out + 128, _mm_or_si128(_mm_shuffle_epi8(stretchFour(in + 89, spreadFrom4()), twoDown()),
                                  lineEndAt(14)));
}

__attribute__((target("avx2"))) inline __m256i lanes(__m128i high, __m128i low) {
    return _mm256_set_m128i(high, low);
}

__attribute__((target("avx2"))) inline __m256i
stretchEight(const unsigned char* high, const unsigned char* low, __m256i spread) {
    return stretchLanes(
        _mm256_shuffle_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high),
                                                reinterpret_cast<const __m128i*>(low)),
                            spread));
}

__attribute__((target("avx2"))) void stretchUnitAvx2(const unsigned char* in, char* out) {
    const __m256i spread = _mm256_broadcastsi128_si256(spreadFrom0());
    store(out, stretchEight(in + 12, in, spread));
    store(out + 32, stretchEight(in + 36, in + 24, spread));
    const __m256i around = _mm256_or_si256(
        _mm256_shuffle_epi8(stretchEight(in + 54, in + 48, spread), lanes(unchanged(), breakAt6())),
        lanes(_mm_setzero_si128(), lineEndAt(6)));
    store(out + 64, _mm256_castsi256_si128(around));
    store(out + 74, _mm256_extracti128_si256(around, 1));
    store(out + 90, stretchEight(in + 78, in + 66, spread));
    const __m256i last = _mm256_or_si256(
        _mm256_shuffle_epi8(stretchEight(in + 89, in + 89, lanes(spreadFrom4(), spreadFrom1())),
                            lanes(twoDown(), unchanged())),
        lanes(lineEndAt(14), _mm_setzero_si128()));
    store(out + 122, _mm256_castsi256_si128(last));
    store(out + 128, _mm256_extracti128_si256(last, 1));
}

// Shrink: each store's 12 codes are followed by bytes that the next store writes over; the last
// store ends at code 104, with codes 89..92 of the lane before it. The line ends are not looked
// at here: no lane takes their bytes.
__attribute__((target("ssse3"))) inline __m128i shrinkFour(__m128i d, __m128i pack) {
    return _mm_shuffle_epi8(shrinkLanes(d), pack);
}

__attribute__((target("ssse3"))) void shrinkUnitSsse3(const char* in, unsigned char* out,
                                                      bool& inside) {
    const __m128i base = _mm_set1_epi8(static_cast<char>(kBase));
    __m128i seen = _mm_setzero_si128();
    for (std::size_t g = 0; g < 16; g += 4) {
        const __m128i d = _mm_sub_epi8(load(in + 4 * g), base);
        seen = _mm_or_si128(seen, d);
        store(out + 3 * g, shrinkFour(d, packDown()));
    }
    const __m128i split = _mm_shuffle_epi8(_mm_sub_epi8(load(in + 64), base), joinAt6());
    seen = _mm_or_si128(seen, split);
    store(out + 48, shrinkFour(split, packDown()));
    __m128i codes = _mm_setzero_si128();
    for (std::size_t g = 19; g < 31; g += 4) {
        const __m128i d = _mm_sub_epi8(load(in + 4 * g + 2), base);
        seen = _mm_or_si128(seen, d);
        codes = shrinkFour(d, packDown());
        store(out + 3 * g, codes);
    }
    const __m128i d = _mm_sub_epi8(load(in + 126), base);
    seen = _mm_or_si128(seen, d);
    store(out + 89, _mm_or_si128(_mm_srli_si128(codes, 8), shrinkFour(d, packUp())));
    inside = allInside(seen);
}

__attribute__((target("avx2"))) void storeHalves(unsigned char* low, unsigned char* high,
                                                 __m256i v) {
    store(low, _mm256_castsi256_si128(v));
    store(high, _mm256_extracti128_si256(v, 1));
}

__attribute__((target("avx2"))) void shrinkUnitAvx2(const char* in, unsigned char* out,
                                                    bool& inside) {
    const __m256i base = _mm256_set1_epi8(static_cast<char>(kBase));
    const __m256i pack = _mm256_broadcastsi128_si256(packDown());
    const __m256i d0 =
        _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), base);
    storeHalves(out, out + 12, _mm256_shuffle_epi8(shrinkLanes(d0), pack));
    const __m256i d1 =
        _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32)), base);
    storeHalves(out + 24, out + 36, _mm256_shuffle_epi8(shrinkLanes(d1), pack));
    const __m256i d2 = _mm256_shuffle_epi8(
        _mm256_sub_epi8(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(in + 78),
                                            reinterpret_cast<const __m128i*>(in + 64)),
                        base),
        lanes(unchanged(), joinAt6()));
    storeHalves(out + 48, out + 57, _mm256_shuffle_epi8(shrinkLanes(d2), pack));
    const __m256i d3 =
        _mm256_sub_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 94)), base);
    const __m256i codes = _mm256_shuffle_epi8(shrinkLanes(d3), pack);
    storeHalves(out + 69, out + 81, codes);
    const __m128i d4 = _mm_sub_epi8(load(in + 126), _mm256_castsi256_si128(base));
    store(out + 89, _mm_or_si128(_mm_srli_si128(_mm256_extracti128_si256(codes, 1), 8),
                                 shrinkFour(d4, packUp())));
    const __m256i seen = _mm256_or_si256(_mm256_or_si256(d0, d1), _mm256_or_si256(d2, d3));
    inside = allInside(_mm_or_si128(
        _mm_or_si128(_mm256_castsi256_si128(seen), _mm256_extracti128_si256(seen, 1)), d4));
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

bool stretchUnitVector(const unsigned char* in, char* out, Simd simd) {
    switch (simd) {
    case Simd::Avx512: // no wider version: AVX2 runs
    case Simd::Avx2:
        stretchUnitAvx2(in, out);
        return true;
    case Simd::Ssse3:
        stretchUnitSsse3(in, out);
        return true;
    case Simd::Scalar:
        break;
    }
    return false;
}

bool shrinkUnitVector(const char* in, unsigned char* out, bool& inside, Simd simd) {
    switch (simd) {
    case Simd::Avx512: // no wider version: AVX2 runs
    case Simd::Avx2:
        shrinkUnitAvx2(in, out, inside);
        return true;
    case Simd::Ssse3:
        shrinkUnitSsse3(in, out, inside);
        return true;
    case Simd::Scalar:
        break;
    }
    return false;
}

} // namespace kolvex::armour
