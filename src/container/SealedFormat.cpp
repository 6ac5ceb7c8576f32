/*
 * Lays down the shape of a sealed file: a header line of signature and two digests, then the body
 * in lines. The size functions work from lengths alone, so room can be checked before anything is
 * written. A file counts as sealed by its signature only; the digests are not looked at.
 */
#include "container/SealedFormat.h"

#include "cipher/Armour.h"
#include "files/FileError.h"
#include "files/InputFile.h"

#include <algorithm>
#include <bit>
#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace kolvex {

// One pass for both CR and LF, sixteen characters a step, as lines are long and line ends few.
std::size_t firstLineEnd(const char* text, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const int ends =
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (ends != 0) {
            // Bit 0 of the mask is the first character, so the lowest set bit is the earliest line
            // end: mask 0b1000 at i = 16 gives 19.
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(ends)));
        }
    }
#endif
    while (i < n && text[i] != '\r' && text[i] != '\n') {
        ++i;
    }
    return i;
}

std::string composeHeader(std::string_view saltDigest, std::string_view checkDigest) {
    std::string header;
    header.reserve(kHeaderLength);
    // Opening cuts the digests out by position, so this order is fixed.
    header.append(kSignature).append(saltDigest).append(checkDigest);
    return header;
}

std::uint64_t sealedFileSize(std::uint64_t contentSize) {
    const std::uint64_t body = armour::stretchedLength(contentSize);
    // Rounds up: 140 characters make 2 lines of 70, 141 make 3, and an empty body still has one.
    const std::uint64_t lines = std::max<std::uint64_t>(1, (body + kLineWidth - 1) / kLineWidth);
    return kHeaderLength + kLineEnd.size() + body + kLineEnd.size() * lines;
}

std::uint64_t contentSize(std::uint64_t bodyLength) {
    return armour::shrunkLength(bodyLength);
}

bool beginsWithSignature(const InputFile& file) {
    char start[kSignature.size()];
    const std::size_t got = file.readAt(0, start, sizeof start);
    // A file shorter than the signature gives a shorter view, which never matches.
    return std::string_view(start, got) == kSignature;
}

bool isSealed(const std::string& path) {
    try {
        return beginsWithSignature(InputFile(path));
    } catch (const FileError&) {
        // A file that fails with FileError counts as not sealed.
        return false;
    }
}

} // namespace kolvex
