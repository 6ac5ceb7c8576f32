#pragma once

namespace kolvex {

// The vector instruction sets that the hot loops (stream XOR, armour) have versions for, from
// the plainest up. Scalar is the reference every other version must match byte for byte.
enum class Simd { Scalar, Ssse3, Avx2 };

// Whether this CPU runs the version.
bool cpuSupports(Simd simd) noexcept;

// The widest version this CPU runs; asked once, then remembered.
Simd bestSimd() noexcept;

const char* simdName(Simd simd) noexcept;

} // namespace kolvex
