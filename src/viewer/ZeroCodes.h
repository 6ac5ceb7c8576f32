#pragma once

#include <cstddef>
#include <cstdint>

namespace kolvex {

// The viewer's text is the file's bytes, except that every code 0 among the first 5000 bytes reads
// as code 1 (later codes 0 stay as they are). Applies that to size bytes that stand at offset in
// the file, in place, so that a file read piece by piece reads as if read whole.
void replaceEarlyZeroCodes(std::uint64_t offset, char* data, std::size_t size);

} // namespace kolvex
