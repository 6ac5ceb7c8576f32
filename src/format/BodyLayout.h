#pragma once

#include "cipher/Armour.h"
#include "format/SealedFormat.h"

#include <cstddef>

namespace kolvex::body {

// 105 codes are 35 armour groups, 140 characters: exactly two lines of 70, 144 bytes with their
// line ends. So a block of whole units starts at a known offset of the stream and of the body,
// and blocks are sealed and opened each on its own.
inline constexpr std::size_t kUnitContent = armour::kUnitCodes;
inline constexpr std::size_t kUnitArmour = 2 * kLineWidth;
inline constexpr std::size_t kUnitLines = armour::kUnitBytes;
inline constexpr std::size_t kUnitsPerBlock = 500;
inline constexpr std::size_t kBlockContent = kUnitContent * kUnitsPerBlock;
inline constexpr std::size_t kBlockArmour = kUnitArmour * kUnitsPerBlock;
inline constexpr std::size_t kBlockLines = kUnitLines * kUnitsPerBlock;

} // namespace kolvex::body
