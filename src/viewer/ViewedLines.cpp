/*
 * Turns line numbers into byte offsets and back by walking forward, one line end at a time, from a
 * line start already known. lineStart() and lineOf() begin at the index's checkpoint or at found_,
 * whichever is farther on without passing the target, and step with nextLineStart(). Where a walk
 * succeeds, its end goes into found_, so nearby questions take few steps.
 */
#include "viewer/ViewedLines.h"

#include "runtime/LineEnds.h"
#include "viewer/ViewedFile.h"

namespace kolvex {

ViewedLines::ViewedLines(ViewedFile& file, const LineIndex& index) : file_(file), index_(index) {}

std::optional<std::uint64_t> ViewedLines::lineStart(std::uint64_t line, Reading reading) {
    if (line >= index_.lineCount()) {
        return std::nullopt;
    }
    LineIndex::Checkpoint at = index_.checkpointBefore(line);
    if (found_.line <= line && found_.line > at.line) {
        at = found_;
    }
    while (at.line < line) {
        const std::optional<std::uint64_t> next = nextLineStart(at.offset, UINT64_MAX, reading);
        if (!next) {
            return std::nullopt;
        }
        at = {at.line + 1, *next};
    }
    found_ = at;
    return at.offset;
}

std::uint64_t ViewedLines::lineOf(std::uint64_t offset, Reading reading) {
    LineIndex::Checkpoint at = index_.checkpointAtOffset(offset);
    if (found_.offset <= offset && found_.offset > at.offset) {
        at = found_;
    }
    while (const std::optional<std::uint64_t> next = nextLineStart(at.offset, offset, reading)) {
        // limit is tested only between pieces, so a start past offset can come back. With CR at 9
        // and LF at 10, offset 10 gives 11, and the LF stays in the line it ends.
        if (*next > offset) {
            break;
        }
        at = {at.line + 1, *next};
    }
    found_ = at;
    return at.line;
}

std::optional<std::uint64_t> ViewedLines::nextLineStart(std::uint64_t offset, std::uint64_t limit,
                                                        Reading reading) {
    const auto pieceAt = [&](std::uint64_t at) {
        return reading == Reading::HeldOnly ? file_.heldPiece(at) : file_.piece(at);
    };
    while (offset < limit) {
        const std::string_view piece = pieceAt(offset);
        if (piece.empty()) {
            return std::nullopt;
        }
        const auto* begin = piece.data();
        const std::size_t found = firstLineEnd(begin, piece.size());
        if (found == piece.size()) {
            offset += piece.size();
            continue;
        }
        const char* end = begin + found;
        const std::uint64_t at = offset + static_cast<std::uint64_t>(end - begin);
        if (*end == '\n') {
            return at + 1;
        }
        if (end + 1 < begin + piece.size()) {
            return end[1] == '\n' ? at + 2 : at + 1;
        }
        // The CR is the last byte of its piece, so its LF would open the next: CR at 262143 and LF
        // at 262144 give 262145. This call may invalidate piece, so only at is used from here on.
        const std::string_view after = pieceAt(at + 1);
        return !after.empty() && after.front() == '\n' ? at + 2 : at + 1;
    }
    return std::nullopt;
}

} // namespace kolvex
