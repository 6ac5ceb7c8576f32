#pragma once

#include "runtime/Simd.h"

#include <cstddef>

// The six-bit armour on raw memory: what Cipher::Stretch and Shrink do to the working text, and
// what sealing's and opening's workers do to their blocks. Each has a scalar version, the
// reference, and vector ones chosen by the CPU's features that give the very same bytes.
namespace kolvex::armour {

// The alphabet: the kSize consecutive codes from kFirst, ';' (59) to 'z' (122). Part of the
// sealed-file format.
inline constexpr unsigned char kFirst = ';';
inline constexpr unsigned kSize = 64;

// The number of characters that n codes become, and of codes that length characters stand for.
constexpr std::size_t stretchedLength(std::size_t n) {
    return n + (n + 2) / 3;
}
constexpr std::size_t shrunkLength(std::size_t length) {
    return length - (length + 3) / 4;
}

// Writes the stretchedLength(n) characters of the n codes to out.
void stretch(const unsigned char* in, std::size_t n, char* out, Simd simd = bestSimd());

// Writes the shrunkLength(length) codes that the characters stand for to out. Returns whether
// every character lies in the alphabet; outside it a character's value wraps into six bits, so
// any text shrinks to the same codes whichever version runs.
bool shrink(const char* in, std::size_t length, unsigned char* out, Simd simd = bestSimd());

} // namespace kolvex::armour
