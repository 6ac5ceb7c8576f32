#pragma once

#include "container/Classification.h"
#include "container/Leftovers.h"
#include "words/BatchWords.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kolvex::ui {

// One file of a batch as it was listed: its path, what it is, its size for the progress.
struct BatchFile {
    std::string path;
    FileKind kind = FileKind::NoFile;
    std::uint64_t size = 0;
};

// Looks at each path as the main window does: what an interrupted run left beside it is dealt
// with (told through leftovers), then what it names and its size. Blocks on the file system;
// stops looking beside the files once stale is set.
std::vector<BatchFile> listBatch(const std::vector<std::string>& paths,
                                 std::vector<Leftover>& leftovers, const std::atomic<bool>& stale);

// What the batch's thread shares with the window: the cancel, how far it has got, each file's
// fate as it ends.
class BatchProgress {
public:
    explicit BatchProgress(std::size_t files) : fates_(files) {}

    void cancel() noexcept { cancel_ = true; }
    const std::atomic<bool>& cancelFlag() const noexcept { return cancel_; }

    // The file in flight, or the last one begun; kNone before the first.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t current() const noexcept { return current_; }
    std::uint64_t bytesDone() const noexcept { return bytesDone_; }
    std::vector<words::FileFate> fates() const;

    void start(std::size_t file, std::uint64_t bytesBefore) noexcept;
    void advance(std::uint64_t bytesDone) noexcept { bytesDone_ = bytesDone; }
    void end(std::size_t file, words::FileFate fate);

private:
    std::atomic<bool> cancel_{false};
    std::atomic<std::size_t> current_{kNone};
    std::atomic<std::uint64_t> bytesDone_{0};
    mutable std::mutex mutex_;
    std::vector<words::FileFate> fates_;
};

// Seals or opens the files one after another with the password (UTF-8), as the action asks
// of each; a file it does not fit is skipped, never changed. Once cancelled, the file in flight
// finishes or is left as it was, and no other is begun. Blocks on the file system; never throws.
void runBatch(FileAction action, const std::vector<BatchFile>& files, const std::string& password,
              BatchProgress& progress);

} // namespace kolvex::ui
