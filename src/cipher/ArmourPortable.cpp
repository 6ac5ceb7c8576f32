#include "cipher/ArmourVectors.h"

// CPU families without vector versions: the scalar code does everything.
namespace kolvex::armour {

std::size_t stretchVector(const unsigned char*, std::size_t, char*, Simd) {
    return 0;
}

std::size_t shrinkVector(const char*, std::size_t, unsigned char*, bool&, Simd) {
    return 0;
}

bool stretchUnitVector(const unsigned char*, char*, Simd) {
    return false;
}

bool shrinkUnitVector(const char*, unsigned char*, bool&, Simd) {
    return false;
}

} // namespace kolvex::armour
