#pragma once

#include "runtime/Simd.h"

#include <cstddef>

// The armour's vector versions, where the build's CPU family has them (ArmourX86.cpp); the
// scalar code in Armour.cpp does what they leave.
namespace kolvex::armour {

// Stretches the first whole groups of the n codes with the version, if there is one; returns
// how many codes it did, 0 where there is none.
std::size_t stretchVector(const unsigned char* in, std::size_t n, char* out, Simd simd);

// Shrinks the first whole groups of the characters, and says in inside whether they all lie in
// the alphabet; returns how many characters it did, 0 where there is no version.
std::size_t shrinkVector(const char* in, std::size_t length, unsigned char* out, bool& inside,
                         Simd simd);

// One unit with the version, if there is one: returns whether there is. The line ends are not
// looked at; shrinking says in inside whether the characters all lie in the alphabet.
bool stretchUnitVector(const unsigned char* in, char* out, Simd simd);
bool shrinkUnitVector(const char* in, unsigned char* out, bool& inside, Simd simd);

} // namespace kolvex::armour
