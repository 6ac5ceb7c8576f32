/*
 * Asks the running CPU which vector extensions it has, so the answer holds for this machine.
 */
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
    case Simd::Avx512:
        // All four extensions are required: a CPU with avx512f but no avx512vbmi gets false.
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
               __builtin_cpu_supports("avx512ifma") != 0 &&
               __builtin_cpu_supports("avx512vbmi") != 0;
    }
    return false;
}

} // namespace kolvex
