/*
 * Turns byte codes into printable six-bit characters and back, three codes to a group of four
 * characters. The public functions pick the path: a vector version takes the leading whole groups,
 * and the scalar code continues from where it stopped, so both must agree on every byte. The unit
 * functions are all or nothing instead: one version does both lines, line ends included. No state
 * is kept between calls, and the caller provides output of the full computed length.
 */
#include "cipher/Armour.h"

#include "cipher/ArmourVectors.h"

#include <cstdint>
#include <cstring>

namespace kolvex::armour {
namespace {

constexpr unsigned kBase = kFirst;

char character(unsigned value) {
    return static_cast<char>(value + kBase);
}

// The six-bit value of a character, wrapped into 0..63 outside the alphabet.
unsigned sixBits(char c) {
    // Unsigned subtraction wraps: CR (13) gives 13 - 59 = -46, which the mask turns into 18.
    return (static_cast<unsigned char>(c) - kBase) & 63u;
}

bool outside(char c) {
    // The cast back to a byte makes characters below ';' wrap to large values, so one comparison
    // covers both ends: 'z' gives 63, '{' gives 64 and CR gives 210.
    return static_cast<unsigned char>(static_cast<unsigned char>(c) - kBase) > 63u;
}

void stretchScalar(const unsigned char* in, std::size_t n, char* out) {
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3, out += 4) {
        const unsigned a = in[i];
        const unsigned b = in[i + 1];
        const unsigned c = in[i + 2];
        out[0] = character(a & 63u);
        out[1] = character(b & 63u);
        out[2] = character(c & 63u);
        // Codes 200, 65, 130 have low bits 8, 1, 2 and top bits 3, 1, 2; the fourth value is 48 +
        // 4 + 2 = 54, so the group reads "C<=q".
        out[3] = character(16 * (a >> 6) + 4 * (b >> 6) + (c >> 6));
    }
    // A short last group of one or two codes: the missing fields of its high bits are 0.
    if (n - i == 1) {
        out[0] = character(in[i] & 63u);
        out[1] = character(16u * (in[i] >> 6u));
    } else if (n - i == 2) {
        out[0] = character(in[i] & 63u);
        out[1] = character(in[i + 1] & 63u);
        out[2] = character(16u * (in[i] >> 6u) + 4u * (in[i + 1] >> 6u));
    }
}

bool shrinkScalar(const char* in, std::size_t length, unsigned char* out) {
    bool inside = true;
    for (std::size_t p = 0; p < length; ++p) {
        // A character outside clears the flag without ending the work: the codes are still written
        // in full.
        inside &= !outside(in[p]);
    }
    std::size_t p = 0;
    for (; p + 4 <= length; p += 4, out += 3) {
        const unsigned high = sixBits(in[p + 3]);
        out[0] = static_cast<unsigned char>(sixBits(in[p]) + 64 * ((high >> 4) & 3u));
        out[1] = static_cast<unsigned char>(sixBits(in[p + 1]) + 64 * ((high >> 2) & 3u));
        out[2] = static_cast<unsigned char>(sixBits(in[p + 2]) + 64 * (high & 3u));
    }
    // A short last group's final character is its high-bits character; a group of one
    // character stands for no code.
    if (length - p == 2) {
        // Only the top field is read here, so values 48 to 63 in the last character all give the
        // same code.
        out[0] = static_cast<unsigned char>(sixBits(in[p]) + 64 * ((sixBits(in[p + 1]) >> 4) & 3u));
    } else if (length - p == 3) {
        const unsigned high = sixBits(in[p + 2]);
        out[0] = static_cast<unsigned char>(sixBits(in[p]) + 64 * ((high >> 4) & 3u));
        out[1] = static_cast<unsigned char>(sixBits(in[p + 1]) + 64 * ((high >> 2) & 3u));
    }
    return inside;
}

constexpr std::size_t kLine = kUnitLineWidth + kUnitLineEnd.size();

// The unit's references: the whole groups armoured in one text, the lines cut from it.
void stretchUnitScalar(const unsigned char* in, char* out) {
    char characters[2 * kUnitLineWidth];
    stretchScalar(in, kUnitCodes, characters);
    for (std::size_t line = 0; line < 2; ++line) {
        std::memcpy(out + line * kLine, characters + line * kUnitLineWidth, kUnitLineWidth);
        std::memcpy(out + line * kLine + kUnitLineWidth, kUnitLineEnd.data(), kUnitLineEnd.size());
    }
}

bool shrinkUnitScalar(const char* in, unsigned char* out) {
    char characters[2 * kUnitLineWidth];
    std::memcpy(characters, in, kUnitLineWidth);
    // Closing the gap first rejoins group 17, which the line end splits in two.
    std::memcpy(characters + kUnitLineWidth, in + kLine, kUnitLineWidth);
    return shrinkScalar(characters, 2 * kUnitLineWidth, out);
}

bool linesEndWithCrLf(const char* in) {
    return std::memcmp(in + kUnitLineWidth, kUnitLineEnd.data(), kUnitLineEnd.size()) == 0 &&
           std::memcmp(in + kLine + kUnitLineWidth, kUnitLineEnd.data(), kUnitLineEnd.size()) == 0;
}

} // namespace

void stretch(const unsigned char* in, std::size_t n, char* out, Simd simd) {
    const std::size_t done = stretchVector(in, n, out, simd);
    // The vector part stops on a group boundary, so stretchedLength(done) is exactly where its
    // output ends.
    stretchScalar(in + done, n - done, out + stretchedLength(done));
}

bool shrink(const char* in, std::size_t length, unsigned char* out, Simd simd) {
    bool inside = true;
    // Inside starts true because a call that does no groups may leave it unset.
    const std::size_t done = shrinkVector(in, length, out, inside, simd);
    // Kept apart from the return expression, where && would skip the remaining codes after a bad
    // character.
    const bool restInside = shrinkScalar(in + done, length - done, out + shrunkLength(done));
    return inside && restInside;
}

void stretchUnit(const unsigned char* in, char* out, Simd simd) {
    if (!stretchUnitVector(in, out, simd)) {
        stretchUnitScalar(in, out);
    }
}

bool shrinkUnit(const char* in, unsigned char* out, Simd simd) {
    // Neither version below looks at the line ends, so they are checked here, before anything is
    // written.
    if (!linesEndWithCrLf(in)) {
        return false;
    }
    bool inside = false;
    return shrinkUnitVector(in, out, inside, simd) ? inside : shrinkUnitScalar(in, out);
}

} // namespace kolvex::armour
