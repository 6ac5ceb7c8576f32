#include "cli/BatchWork.h"

#include "cli/Interrupts.h"
#include "words/CliWords.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kolvex::cli {
namespace {

// Files in flight at once. Small files spend their time waiting for their syncs, which the file
// system then makes together; more than this gained nothing measurable.
constexpr std::size_t kInFlight = 16;
// How far the workers may run ahead of what has been said, so that the words kept stay few.
constexpr std::size_t kAhead = 4 * kInFlight;
// How often the batch's line is drawn again while a file is worked on.
constexpr std::chrono::milliseconds kLineEvery{200};

struct Slot {
    Told told;
    ExitStatus status = Success;
    bool done = false;
};

std::uint64_t sizeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

// "Кодирование: 12 из 100 файлов, 45%", rewritten in place, while standard error is a terminal;
// the percentage is of the files' sizes when the batch began.
class BatchLine {
public:
    BatchLine(Work work, const std::vector<std::string>& files)
        : shown_(isatty(STDERR_FILENO) == 1), sealing_(work == Work::Seal) {
        if (shown_) {
            for (const std::string& file : files) {
                sizes_.push_back(sizeOf(file));
                total_ += sizes_.back();
            }
        }
    }
    ~BatchLine() { clear(); }
    BatchLine(const BatchLine&) = delete;
    BatchLine& operator=(const BatchLine&) = delete;

    bool shown() const { return shown_; }
    std::uint64_t size(std::size_t file) const { return shown_ ? sizes_[file] : 0; }

    void clear() {
        if (drawn_) {
            std::fputs("\r\033[K", stderr);
            drawn_ = false;
        }
    }
    void show(std::size_t filesDone, std::uint64_t bytesDone) {
        if (!shown_) {
            return;
        }
        const int percent =
            total_ == 0 ? 100 : static_cast<int>(std::min(bytesDone, total_) * 100 / total_);
        std::fprintf(stderr, "\r\033[K%s",
                     words::batchLine(sealing_, filesDone, sizes_.size(), percent).c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

private:
    bool shown_;
    bool sealing_;
    std::vector<std::uint64_t> sizes_;
    std::uint64_t total_ = 0;
    bool drawn_ = false;
};

class Workers {
public:
    Workers(Work work, const std::vector<std::string>& files, const std::string& password,
            Batch& batch)
        : work_(work), files_(files), password_(password), batch_(batch), slots_(files.size()) {}

    // Starts as many workers as there are to be; the calling thread works alone where none
    // can be started.
    void start() {
        const std::size_t wanted = std::min(kInFlight, files_.size());
        for (std::size_t i = 0; i < wanted; ++i) {
            {
                // Counted before it starts, so that its end is never counted first.
                const std::lock_guard lock(mutex_);
                ++running_;
            }
            try {
                threads_.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                const std::lock_guard lock(mutex_);
                --running_;
                break;
            }
        }
    }
    bool started() const { return !threads_.empty(); }

    // The next file's slot once it is done, or null when no worker will take it; meanwhile
    // whileWaiting(slots) now and then, with the slots of the files from index on that were
    // taken.
    template <typename WhileWaiting>
    const Slot* next(std::size_t index, WhileWaiting whileWaiting) {
        std::unique_lock lock(mutex_);
        const auto ready = [&] { return slots_[index].done || (running_ == 0 && taken_ <= index); };
        while (!changed_.wait_for(lock, kLineEvery, ready)) {
            whileWaiting(std::span<const Slot>(slots_).subspan(index, taken_ - index));
        }
        return slots_[index].done ? &slots_[index] : nullptr;
    }
    void said(std::size_t count) {
        {
            const std::lock_guard lock(mutex_);
            said_ = count;
        }
        changed_.notify_all();
    }
    void join() {
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    // Works on the files itself, one after another, where no worker could be started.
    void workAlone() {
        alone_ = true;
        running_ = 1;
        work();
    }

private:
    void work() {
        for (;;) {
            std::size_t index = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock,
                              [&] { return alone_ || taken_ < said_ + kAhead || interrupted(); });
                if (interrupted() || taken_ == files_.size()) {
                    break;
                }
                index = taken_++;
            }
            Slot& slot = slots_[index];
            ExitStatus status = Success;
            {
                const KeptWords kept(slot.told);
                status = workOnFile(work_, files_[index], password_, batch_);
            }
            {
                const std::lock_guard lock(mutex_);
                slot.status = status;
                slot.done = true;
            }
            changed_.notify_all();
        }
        {
            const std::lock_guard lock(mutex_);
            --running_;
        }
        changed_.notify_all();
    }

    Work work_;
    const std::vector<std::string>& files_;
    const std::string& password_;
    Batch& batch_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t taken_ = 0;
    std::size_t said_ = 0;
    std::size_t running_ = 0;
    bool alone_ = false;
};

} // namespace

ExitStatus workOnFiles(Work work, const std::vector<std::string>& files,
                       const std::string& password, Batch& batch) {
    if (files.size() == 1) {
        return workOnFile(work, files.front(), password, batch);
    }
    // The CPUs are shared among the files in flight.
    batch.threads = std::max<unsigned>(
        1, batch.threads / static_cast<unsigned>(std::min(kInFlight, files.size())));
    BatchLine line(work, files);
    Workers workers(work, files, password, batch);
    workers.start();
    if (!workers.started()) {
        workers.workAlone();
    }
    ExitStatus status = Success;
    std::uint64_t bytesDone = 0; // of the files said
    std::size_t said = 0;
    line.show(0, 0);
    for (; said < files.size(); ++said) {
        const Slot* slot = workers.next(said, [&](std::span<const Slot> inFlight) {
            std::uint64_t bytes = bytesDone;
            for (std::size_t i = 0; i < inFlight.size(); ++i) {
                bytes += line.size(said + i) * inFlight[i].told.permille / 1000;
            }
            line.show(said, bytes);
        });
        if (slot == nullptr) {
            break;
        }
        line.clear();
        std::fputs(slot->told.errors.c_str(), stderr);
        std::fputs(slot->told.answers.c_str(), stdout);
        if (status == Success) {
            status = slot->status;
        }
        bytesDone += line.size(said);
        workers.said(said + 1);
        line.show(said + 1, bytesDone);
    }
    workers.join();
    line.clear();
    return interrupted() ? Cancelled : status;
}

} // namespace kolvex::cli
