#include "runtime/Simd.h"

// CPU families without vector versions: the scalar one alone.
namespace kolvex {

bool cpuSupports(Simd simd) noexcept {
    return simd == Simd::Scalar;
}

} // namespace kolvex
