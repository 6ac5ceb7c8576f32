#pragma once

namespace kolvex {

// The vector instruction sets that the hot loops (stream XOR, armour) have versions for, from
// the plainest up. Scalar is the reference every other version must match byte for byte. Avx512
// stands for AVX-512 F, BW, IFMA and VBMI together; a loop without a version of its own for a
// level runs the one below it.
enum class Simd { Scalar, Ssse3, Avx2, Avx512 };

// Whether this CPU runs the version.
bool cpuSupports(Simd simd) noexcept;

// The widest version this CPU runs; asked once, then remembered.
Simd bestSimd() noexcept;

const char* simdName(Simd simd) noexcept;

} // namespace kolvex
