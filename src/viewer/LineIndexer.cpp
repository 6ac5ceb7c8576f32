/*
 * Feeds a file's bytes into a LineIndex from a background thread. follow() loops while the file is
 * intact, calling scan() when the file's size exceeds what the index has scanned, then waits for
 * kGrowthInterval or until the destructor wakes it. The file and the index must outlive the
 * indexer, whose destructor joins the thread.
 */
#include "viewer/LineIndexer.h"

#include "viewer/LineIndex.h"
#include "viewer/ViewedFile.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <new>

namespace kolvex {

namespace {

constexpr std::size_t kPieceSize = std::size_t{1} << 20;

// How often a file read to its end is looked at for more.
constexpr auto kGrowthInterval = std::chrono::milliseconds(100);

} // namespace

LineIndexer::LineIndexer(const ViewedFile& file, LineIndex& index)
    : thread_([this, &file, &index] {
          try {
              follow(file, index);
          } catch (const std::bad_alloc&) {
              // The lines found so far stay shown, and the window says why the rest is not.
              file.fail(ENOMEM);
          }
      }) {}

LineIndexer::~LineIndexer() {
    {
        // Set under the mutex, so that the waiting thread cannot test stop_ and then miss the
        // notification.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    thread_.join();
}

void LineIndexer::follow(const ViewedFile& file, LineIndex& index) {
    while (!stop_ && file.state() == ViewedFile::State::Intact) {
        if (file.size() > index.scannedBytes()) {
            index.resume();
            scan(file, index, stop_);
        }
        std::unique_lock lock(mutex_);
        stopped_.wait_for(lock, kGrowthInterval, [this] { return stop_.load(); });
    }
}

void LineIndexer::scan(const ViewedFile& file, LineIndex& index, const std::atomic<bool>& stop) {
    const auto piece = std::make_unique<char[]>(kPieceSize);
    std::uint64_t offset = index.scannedBytes();
    while (offset < file.size() && !stop) {
        const std::size_t got = file.read(offset, piece.get(), kPieceSize);
        // The read failed or the file changed: the index is left unfinished, holding the lines
        // found so far.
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
