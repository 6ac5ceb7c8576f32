#pragma once

#include "container/Leftovers.h"
#include "files/OpenWriters.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace kolvex {

// How a long operation tells how far it has got, and what it found left beside the file, and
// learns that it should stop. Both are used
// on the operation's own thread; the flag may be set from any thread.
struct Progress {
    // Bytes done out of the total, now and then and once at the end; may be empty.
    std::function<void(std::uint64_t done, std::uint64_t total)> report;
    // Set to ask the operation to stop, leaving the file as it was; may be null.
    const std::atomic<bool>* cancel = nullptr;
    // Told of each file that an interrupted run left beside the file, before the work; may be
    // empty.
    std::function<void(const Leftover&)> leftover;
    // Where the files of a batch keep the names of their folders for the look beside each, so
    // that a folder is listed once; may be null.
    FolderNames* listed = nullptr;
    // Told of the programs seen with the file open for writing when the work is refused for
    // that (OpenForWriting); may be empty.
    std::function<void(const std::vector<FileWriter>&)> writers;

    bool cancelled() const noexcept {
        return cancel != nullptr && cancel->load(std::memory_order_relaxed);
    }
    void tell(std::uint64_t done, std::uint64_t total) const {
        if (report) {
            report(done, total);
        }
    }
};

} // namespace kolvex
