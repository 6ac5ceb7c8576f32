#include "runtime/Simd.h"

namespace kolvex {

bool cpuSupports(Simd simd) noexcept {
    switch (simd) {
    case Simd::Scalar:
        return true;
    case Simd::Ssse3:
        return __builtin_cpu_supports("ssse3") != 0;
    case Simd::Avx2:
        return __builtin_cpu_supports("avx2") != 0;
    }
    return false;
}

Simd bestSimd() noexcept {
    static const Simd best = cpuSupports(Simd::Avx2)    ? Simd::Avx2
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
    }
    return "unknown";
}

} // namespace kolvex
