#include "runtime/Generator.h"

// CPU families without vector versions: the scalar code does everything.
namespace kolvex {

std::size_t Generator::xorVector(std::uint64_t, unsigned char*, std::size_t, Simd) {
    return 0;
}

} // namespace kolvex
