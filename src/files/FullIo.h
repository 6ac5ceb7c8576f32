#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kolvex {

// Reads and writes that go on until all is done: through interruptions (EINTR) and calls that do
// only part. path is for errors only.

// Writes the pieces in order in as few calls as the system allows. Throws FileError (Write).
void writeFully(int fd, std::span<const std::string_view> pieces, const std::string& path);

// Reads count bytes from offset, fewer only at the end of the file; returns how many. Throws
// FileError (Read).
std::size_t readFully(int fd, char* buffer, std::size_t count, std::uint64_t offset,
                      const std::string& path);

} // namespace kolvex
