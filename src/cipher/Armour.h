#pragma once

#include "runtime/Simd.h"

#include <cstddef>
#include <string_view>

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

// A unit: kUnitCodes codes are 35 groups, exactly two lines of kUnitLineWidth characters, each
// ended by CR LF, kUnitBytes bytes in all. The first line ends inside group 17: its first two
// characters end it, its last two begin the second line. A sealed body is laid out in these lines.
inline constexpr std::size_t kUnitCodes = 105;
inline constexpr std::size_t kUnitLineWidth = 70;
inline constexpr std::string_view kUnitLineEnd = "\r\n";
inline constexpr std::size_t kUnitBytes = 2 * (kUnitLineWidth + kUnitLineEnd.size());
static_assert(stretchedLength(kUnitCodes) == 2 * kUnitLineWidth);

// Writes the kUnitBytes bytes of the unit of codes at in to out: the same bytes as stretch and
// the line ends put in after. Reads and writes nothing outside the unit.
void stretchUnit(const unsigned char* in, char* out, Simd simd = bestSimd());

// Writes the kUnitCodes codes that the kUnitBytes bytes at in stand for to out, and says whether
// the bytes are a unit: CR LF after each line and every other character in the alphabet. Either
// fault gives false, out then partly written; the character-by-character path tells them apart.
// Reads and writes nothing outside the unit.
bool shrinkUnit(const char* in, unsigned char* out, Simd simd = bestSimd());

} // namespace kolvex::armour
