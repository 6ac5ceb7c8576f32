/*
 * Picks the widest instruction set that cpuSupports accepts and gives each level a printable name.
 */
#include "runtime/Simd.h"

namespace kolvex {

Simd bestSimd() noexcept {
    // Tested from the widest down, so the first supported level wins; the static is initialised
    // once even when several threads call together.
    static const Simd best = cpuSupports(Simd::Avx512)  ? Simd::Avx512
                             : cpuSupports(Simd::Avx2)  ? Simd::Avx2
                             : cpuSupports(Simd::Ssse3) ? Simd::Ssse3
                                                        : Simd::Scalar;
    return best;
}

const char* simdName(Simd simd) noexcept {
    switch (simd) {
    case Simd::Scalar:
        return "scalar";
    case Simd::Ssse3:
        return "SSSE3";
    case Simd::Avx2:
        return "AVX2";
    case Simd::Avx512:
        return "AVX512";
    }
    return "unknown";
}

} // namespace kolvex
