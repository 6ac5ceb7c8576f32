#include "runtime/BlockRing.h"

#include "runtime/UsableCpus.h"
#include "runtime/Wipe.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace kolvex {
namespace {

constexpr std::size_t kPage = 4096;

// Blocks are handed on and written in one call this many at a time: a call and a hand-off for
// each block cost more than the kernel's copy of it, and the kernel takes larger writes faster.
constexpr std::size_t kBlocksPerGroup = 16;
// Groups circulating: one being read, one being transformed, one being written.
constexpr std::size_t kGroups = 3;

// Waking a thread that sleeps costs the waker tens of microseconds on some machines (virtual ones
// above all), and the sleeper as long again to start: more than the kernel takes to copy a group.
// So a thread that has a CPU to itself first watches for what it waits for, about as long as a
// group takes to be written at disk speed, and only then sleeps.
constexpr std::chrono::microseconds kWatch{500};

// Lets the other hyperthread of the core run while this one watches.
inline void pauseWatching() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

std::size_t pagesFor(std::size_t bytes) {
    return (bytes + kPage - 1) / kPage * kPage;
}

// Bytes that begin on a page, inside a text of their own that is wiped when released: the blocks
// hold plain content.
class PageBuffer {
public:
    explicit PageBuffer(std::size_t size) : storage_(size + kPage, '\0') {
        const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
        offset_ = (kPage - address % kPage) % kPage;
    }
    ~PageBuffer() { wipe(storage_); }
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;

    char* page() { return storage_.data() + offset_; }

private:
    std::string storage_;
    std::size_t offset_ = 0;
};

// Blocks handed on together, each in an area of its own that holds what is read at its end and
// what the transform makes from it at its start: a block takes the memory of the larger of the
// two only.
struct Group {
    Group(std::size_t inCapacity, std::size_t outCapacity, std::size_t blockCount = kBlocksPerGroup)
        : room(blockCount), stride(pagesFor(std::max(inCapacity, outCapacity) + kPage)),
          inOffset(stride - inCapacity), areas(room * stride) {}

    std::size_t room; // blocks it holds at most
    std::size_t stride;
    std::size_t inOffset;
    PageBuffer areas;
    std::array<Block, kBlocksPerGroup> blocks;
    std::size_t count = 0;             // blocks read
    bool last = false;                 // the run's last group
    std::atomic<std::size_t> done = 0; // blocks transformed
    std::atomic<bool> free = true;     // written, or never read; changed under the ring's lock

    // Reads the next blocks; the last of the run is the first shorter than the rest, maybe empty.
    void fill(const ReadBytes& read, std::size_t capacity, std::uint64_t first) {
        count = 0;
        last = false;
        done = 0;
        while (count < room && !last) {
            Block& block = blocks[count];
            block = Block{};
            block.outArea = areas.page() + count * stride;
            block.in = block.outArea + inOffset;
            block.inLength = read(block.in, capacity);
            block.index = first + count;
            last = block.inLength < capacity;
            ++count;
        }
    }
};

// What the writer has done so far, and the report of it.
class Written {
public:
    explicit Written(const RingOptions& options) : options_(options) {}

    // Writes the group's blocks up to the first that stops; false when the run ends with it.
    bool take(const Group& group, const WriteBytes& write) {
        std::array<std::string_view, kBlocksPerGroup> pieces;
        std::size_t good = 0;
        while (good < group.count && group.blocks[good].stop == 0) {
            pieces[good] = group.blocks[good].out;
            ++good;
        }
        if (good > 0) {
            if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) {
                end_.cancelled = true;
                return false;
            }
            write({pieces.data(), good});
            for (std::size_t i = 0; i < good; ++i) {
                end_.content += group.blocks[i].content;
            }
            end_.blocks += good;
            const std::uint64_t done = options_.done + end_.content;
            if (options_.report) {
                options_.report(std::min(done, options_.total), options_.total);
            }
        }
        if (good < group.count) {
            end_.stop = group.blocks[good].stop;
            return false;
        }
        return !group.last;
    }

    const RingEnd& end() const { return end_; }

private:
    const RingOptions& options_;
    RingEnd end_;
};

// Everything on the calling thread, group after group: the reference the threads must match.
RingEnd inTurn(const RingOptions& options, const ReadBytes& read, const TransformBlock& transform,
               const WriteBytes& write) {
    // A small file gets a group of its size: the areas are cleared when made and wiped when
    // released, which for a full group would cost a small file more than its work. The last
    // block read is the short or empty one.
    const std::uint64_t blocks =
        options.total / std::min(options.inCapacity, options.outCapacity) + 1;
    Group group(options.inCapacity, options.outCapacity,
                static_cast<std::size_t>(std::min<std::uint64_t>(blocks, kBlocksPerGroup)));
    Written written(options);
    for (std::uint64_t first = 0;; first += group.room) {
        group.fill(read, options.inCapacity, first);
        for (std::size_t i = 0; i < group.count; ++i) {
            transform(group.blocks[i]);
        }
        if (!written.take(group, write)) {
            return written.end();
        }
    }
}

// The reader, the workers and the writer around a ring of groups: group k lives in slot
// k % kGroups from its reading until its writing. A thread is woken only when it sleeps, and the
// writer and the reader at most once a group.
class Threads {
public:
    Threads(const RingOptions& options, const TransformBlock& transform)
        : options_(options), transform_(transform),
          watches_(usableCpus() >= options.threads + 1) { // the workers, the reader, the writer
        for (std::size_t i = 0; i < kGroups; ++i) {
            groups_.push_back(std::make_unique<Group>(options.inCapacity, options.outCapacity));
        }
    }

    // Nothing when not even the reader and one worker could be started: then nothing was read,
    // and the work is the calling thread's alone. Workers that cannot be started are done
    // without; the blocks and the writes stay the same.
    std::optional<RingEnd> run(const ReadBytes& read, const WriteBytes& write) {
        std::vector<std::thread> threads;
        std::optional<RingEnd> end;
        std::exception_ptr failure;
        try {
            while (threads.size() + 1 < options_.threads && start(threads, [this] { work(); })) {
            }
            if (!threads.empty() && start(threads, [this, &read] { readAll(read); })) {
                end = writeAll(write);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        stop();
        for (std::thread& thread : threads) {
            thread.join();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
        if (readFailure_) {
            std::rethrow_exception(readFailure_);
        }
        return end;
    }

private:
    Group& slot(std::uint64_t k) { return *groups_[k % groups_.size()]; }

    // False when the system will not start another thread (a process limit, little memory).
    template <typename Body> static bool start(std::vector<std::thread>& threads, Body body) {
        try {
            threads.emplace_back(body);
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    // Returns once ready() holds or, when this run watches, a while has passed.
    template <typename Ready> void watch(Ready ready) const {
        if (!watches_) {
            return;
        }
        const auto end = std::chrono::steady_clock::now() + kWatch;
        do {
            for (int i = 0; i < 64; ++i) {
                if (ready()) {
                    return;
                }
                pauseWatching();
            }
        } while (std::chrono::steady_clock::now() < end);
    }

    void stop() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        freed_.notify_all();
        filled_.notify_all();
        finished_.notify_all();
    }

    void readAll(const ReadBytes& read) {
        try {
            for (std::uint64_t k = 0;; ++k) {
                Group& group = slot(k);
                watch([&] { return group.free || stopped_; });
                {
                    std::unique_lock lock(mutex_);
                    while (!stopped_ && !group.free) {
                        readerWaits_ = true;
                        freed_.wait(lock);
                        readerWaits_ = false;
                    }
                    if (stopped_) {
                        return;
                    }
                    group.free = false;
                }
                group.fill(read, options_.inCapacity, k * kBlocksPerGroup);
                std::unique_lock lock(mutex_);
                blocksRead_ += group.count;
                readerDone_ = group.last;
                const bool wake = idleWorkers_ > 0;
                lock.unlock();
                if (wake && group.last) {
                    filled_.notify_all(); // those with nothing left end
                } else if (wake) {
                    filled_.notify_one();
                }
                if (group.last) {
                    return;
                }
            }
        } catch (...) {
            {
                const std::lock_guard lock(mutex_);
                readFailure_ = std::current_exception();
            }
            stop();
        }
    }

    // Blocks are claimed and counted done without the lock: the lock is taken to wait for a
    // block, and by the worker that finishes a group, to wake the writer if it waits for it.
    void work() {
        for (;;) {
            if (transformNext(UINT64_MAX)) {
                continue;
            }
            watch([this] {
                return nextBlock_.load() < blocksRead_.load() || readerDone_ || stopped_;
            });
            if (nextBlock_.load() < blocksRead_.load()) {
                continue;
            }
            std::unique_lock lock(mutex_);
            while (!stopped_ && nextBlock_.load() == blocksRead_.load() && !readerDone_) {
                ++idleWorkers_;
                filled_.wait(lock);
                --idleWorkers_;
            }
            if (stopped_ || nextBlock_.load() == blocksRead_.load()) {
                return;
            }
        }
    }

    // Claims the next block read if it lies before end, transforms it and counts it done; false
    // when there is none to claim.
    bool transformNext(std::uint64_t end) {
        std::uint64_t k = nextBlock_.load();
        bool claimed = false;
        while (!claimed && k < std::min(end, blocksRead_.load())) {
            claimed = nextBlock_.compare_exchange_weak(k, k + 1);
        }
        if (!claimed) {
            return false;
        }
        // Woken one by one, each by the one before, rather than all fighting for the lock.
        if (k + 1 < blocksRead_.load() && idleWorkers_.load() > 0) {
            filled_.notify_one();
        }
        Group& group = slot(k / kBlocksPerGroup);
        transform_(group.blocks[k % kBlocksPerGroup]);
        // Once its last block is counted, the group may be written and read into again.
        const std::size_t count = group.count;
        if (group.done.fetch_add(1) + 1 == count) {
            const std::lock_guard lock(mutex_);
            if (writerWaits_) {
                finished_.notify_one(); // the writer waits for whole groups only
            }
        }
        return true;
    }

    // Writes the groups in file order while the next ones are read and transformed.
    RingEnd writeAll(const WriteBytes& write) {
        Written written(options_);
        for (std::uint64_t k = 0;; ++k) {
            Group& group = slot(k);
            // Every group holds a block at least: the group is read once the count passes it.
            const auto finished = [&] {
                return blocksRead_ > k * kBlocksPerGroup && group.done == group.count;
            };
            // Rather than wait while blocks of its group are left to transform, the writer takes
            // them itself: where the threads share too few CPUs, the workers are behind.
            while (!finished() && !stopped_ && transformNext((k + 1) * kBlocksPerGroup)) {
            }
            watch([&] { return finished() || stopped_; });
            {
                std::unique_lock lock(mutex_);
                while (!stopped_ && !finished()) {
                    writerWaits_ = true;
                    finished_.wait(lock);
                    writerWaits_ = false;
                }
                if (stopped_) {
                    return written.end(); // a reader's failure comes out of run()
                }
            }
            if (!written.take(group, write)) {
                return written.end();
            }
            std::unique_lock lock(mutex_);
            group.free = true;
            const bool wake = readerWaits_;
            lock.unlock();
            if (wake) {
                freed_.notify_one();
            }
        }
    }

    const RingOptions& options_;
    const TransformBlock& transform_;
    const bool watches_; // when every thread of the run has a CPU of its own
    std::vector<std::unique_ptr<Group>> groups_;

    std::mutex mutex_;
    std::condition_variable freed_;    // the reader waits for its next group
    std::condition_variable filled_;   // the workers wait for a block read
    std::condition_variable finished_; // the writer waits for its next group
    // Changed under the lock, read without it too.
    std::atomic<std::uint64_t> blocksRead_ = 0;
    std::atomic<unsigned> idleWorkers_ = 0;
    std::atomic<std::uint64_t> nextBlock_ = 0;
    std::atomic<bool> readerDone_ = false;
    std::atomic<bool> stopped_ = false;
    bool readerWaits_ = false;
    bool writerWaits_ = false;
    std::exception_ptr readFailure_;
};

} // namespace

RingEnd runRing(const RingOptions& options, const ReadBytes& read, const TransformBlock& transform,
                const WriteBytes& write) {
    std::optional<RingEnd> threaded;
    if (options.threads > 1) {
        threaded = Threads(options, transform).run(read, write);
    }
    return threaded ? *threaded : inTurn(options, read, transform, write);
}

unsigned defaultThreads() {
    return std::min(usableCpus(), 8u);
}

} // namespace kolvex
