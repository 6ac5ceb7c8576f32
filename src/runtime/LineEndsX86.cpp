/*
 * Looks for line ends, and tabs on request, by comparing sixteen bytes at once with SSE2, then
 * finishes the tail a byte at a time. Without SSE2 the vector search returns its start unchanged
 * and the byte loop does all the work.
 */
#include "runtime/LineEnds.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kolvex {
namespace {

// Sixteen bytes a step: the first step that holds one of the bytes sought, or where fewer than
// sixteen are left.
template <bool tabs>
std::size_t bySixteen(const char* data, std::size_t size, std::size_t i, std::size_t& base,
                      unsigned& found) noexcept {
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i ret = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t');
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i sought = _mm_or_si128(_mm_cmpeq_epi8(bytes, feed), _mm_cmpeq_epi8(bytes, ret));
        if constexpr (tabs) {
            sought = _mm_or_si128(sought, _mm_cmpeq_epi8(bytes, tab));
        }
        // Bit k stands for byte k of the block: with i = 16 and a lone CR at 21, the mask is 0x20
        // and the result 16 + 5.
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(sought));
        if (mask != 0) {
            base = i;
            found = mask;
            return i + static_cast<std::size_t>(__builtin_ctz(mask));
        }
    }
#endif
    return i;
}

} // namespace

std::size_t LineEndFinder::scan(std::size_t i) noexcept {
    // After a hit, byBytes starts on a matching byte and returns its index at once.
    return tabs_ == Tabs::Found
               ? byBytes<Tabs::Found>(bySixteen<true>(data_, size_, i, base_, mask_))
               : byBytes<Tabs::Passed>(bySixteen<false>(data_, size_, i, base_, mask_));
}

} // namespace kolvex
