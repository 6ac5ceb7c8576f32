#pragma once

#include "format/Hash.h"

#include <cstddef>
#include <string>

namespace kolvex::cli {

// The most bytes a password's line may hold before its LF: the longest password in UTF-8, four
// bytes a character at most, and a CR. Reading stops past it, so that a source without end ends.
inline constexpr std::size_t kLongestPasswordLine = 4 * kMaxPasswordCodes + 1;

enum class LineRead {
    Whole,   // up to its line end (LF, CR LF) or the end of input, which is not kept
    TooLong, // longer than kLongestPasswordLine: the rest is left unread
    Failed,  // a read failed: errno says why
};

// Reads the line at fd's position into line, in blocks. When others read on after it (shared),
// what follows the line is left in fd where that can be done: a pipe's bytes are copied before
// the line's are read, a socket's looked at, a file is sought back; a terminal's reads end at a
// line end anyway in its usual mode. line holds what was read in every case, to be wiped.
LineRead readPasswordLine(int fd, bool shared, std::string& line);

} // namespace kolvex::cli
