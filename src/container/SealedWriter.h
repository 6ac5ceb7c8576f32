#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kolvex {

class SafeReplacement;

// Lays out a sealed file into a replacement: the header line first, then the body, given in
// pieces of any length, cut into lines of 70 characters.
class SealedWriter {
public:
    SealedWriter(SafeReplacement& out, std::string_view header);

    void append(std::string_view body);

    // Ends the last line. A file always has at least one body line, empty for an empty body.
    void finish();

private:
    SafeReplacement& out_;
    std::string lines_;      // the piece being written, with its line ends
    std::size_t column_ = 0; // characters in the current line
    bool anyLineEnded_ = false;
};

} // namespace kolvex
