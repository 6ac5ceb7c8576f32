/*
 * Feeds a file to a line index piece by piece, on a thread of its own or on the caller's. The
 * thread uses the file and the index by reference, so both must outlive the indexer. The index is
 * finished only when the scan reached the file's end; after a stop or a failed read it stays
 * unfinished.
 */
#include "viewer/LineIndexer.h"

#include "viewer/LineIndex.h"
#include "viewer/ViewedFile.h"

#include <cerrno>
#include <memory>
#include <new>

namespace kolvex {

namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;

} // namespace

// stop_ is declared before thread_, so it is ready when the thread starts.
LineIndexer::LineIndexer(const ViewedFile& file, LineIndex& index)
    : thread_([this, &file, &index] {
          try {
              scan(file, index, stop_);
          } catch (const std::bad_alloc&) {
              // The lines found so far stay shown, and the window says why the rest is not.
              file.fail(ENOMEM);
          }
      }) {}

LineIndexer::~LineIndexer() {
    // The scan looks at the flag between pieces, so the join may wait for one read and its scan.
    stop_ = true;
    thread_.join();
}

void LineIndexer::scan(const ViewedFile& file, LineIndex& index, const std::atomic<bool>& stop) {
    const auto piece = std::make_unique<char[]>(kPieceSize);
    std::uint64_t offset = 0;
    while (offset < file.size() && !stop) {
        const std::size_t got = file.read(offset, piece.get(), kPieceSize);
        if (got == 0) {
            return;
        }
        index.add(piece.get(), got);
        offset += got;
    }
    if (offset == file.size()) {
        index.finish();
    }
}

} // namespace kolvex
