#include "runtime/LineEnds.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kolvex {

std::size_t LineEndFinder::next(std::size_t i) noexcept {
    return tabs_ == Tabs::Found ? nextOf<Tabs::Found>(i) : nextOf<Tabs::Passed>(i);
}

template <LineEndFinder::Tabs tabs> std::size_t LineEndFinder::nextOf(std::size_t i) noexcept {
#if defined(__SSE2__)
    if (i >= base_ && i < base_ + 16) {
        const unsigned rest = mask_ & (~0u << (i - base_));
        if (rest != 0) {
            return base_ + static_cast<std::size_t>(__builtin_ctz(rest));
        }
        i = base_ + 16;
    }
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i ret = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    for (; i + 16 <= size_; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + i));
        __m128i found = _mm_or_si128(_mm_cmpeq_epi8(bytes, feed), _mm_cmpeq_epi8(bytes, ret));
        if constexpr (tabs == Tabs::Found) {
            found = _mm_or_si128(found, _mm_cmpeq_epi8(bytes, tab));
        }
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found));
        if (mask != 0) {
            base_ = i;
            mask_ = mask;
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
#endif
    return byBytes<tabs>(i);
}

} // namespace kolvex
