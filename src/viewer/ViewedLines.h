#pragma once

#include "viewer/LineIndex.h"

#include <cstdint>
#include <optional>

namespace kolvex {

class ViewedFile;

// The lines of a viewed file: where each starts, and which line holds a byte, found from the
// index's nearest checkpoint (or the last line found, when that is nearer) by reading at most one
// checkpoint's stretch of the file. One thread only, like the file's block reading.
class ViewedLines {
public:
    ViewedLines(ViewedFile& file, const LineIndex& index);

    // How far a question may read: the file as needed, or only what the file holds already.
    enum class Reading { AsNeeded, HeldOnly };

    // Where line starts; nothing when the index has not reached it yet or it cannot be read
    // (with HeldOnly: or is not held yet).
    std::optional<std::uint64_t> lineStart(std::uint64_t line, Reading reading = Reading::AsNeeded);
    // The line that holds the byte at offset (or starts there); offset within the indexed part.
    std::uint64_t lineOf(std::uint64_t offset, Reading reading = Reading::AsNeeded);
    // Just past the first line end at or after offset (CR LF counting as one), looking no further
    // than limit; nothing when there is none before limit or the end of the file.
    std::optional<std::uint64_t> nextLineStart(std::uint64_t offset,
                                               std::uint64_t limit = UINT64_MAX,
                                               Reading reading = Reading::AsNeeded);

private:
    ViewedFile& file_;
    const LineIndex& index_;
    LineIndex::Checkpoint found_;
};

} // namespace kolvex
