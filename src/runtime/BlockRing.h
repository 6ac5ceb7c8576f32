#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace kolvex {

// One block on its way from the reader to the writer. The ring fills in and inLength; the
// transform turns them into out, inside outArea. The bytes read lie at the end of outArea, which
// is a page longer than the larger of the in and out capacities: a transform that reads in from
// its start and writes out forward from the area's first page must never write over bytes it
// has still to read.
struct Block {
    char* in = nullptr; // the bytes read, inside outArea; the transform may change them
    std::size_t inLength = 0;
    std::uint64_t index = 0;   // counted from the run's first block
    char* outArea = nullptr;   // begins on a page
    std::string_view out;      // what the file gets
    std::uint64_t content = 0; // the content bytes it stands for, for the report
    unsigned stop = 0;         // nonzero: neither it nor any block after it is written
};

// Fills up to count bytes at into; fewer only at the end. May throw; runs on the reader.
using ReadBytes = std::function<std::size_t(char* into, std::size_t count)>;
// Takes the next bytes of the new file, the pieces in order. May throw; runs on the calling thread.
using WriteBytes = std::function<void(std::span<const std::string_view> pieces)>;
// Turns one block; runs on any thread, on several blocks at once.
using TransformBlock = std::function<void(Block&)>;

struct RingOptions {
    std::size_t inCapacity = 0;  // bytes read into a block; a shorter block ends the run
    std::size_t outCapacity = 0; // bytes a transform may put in a block's out
    unsigned threads = 1;        // that transform blocks, the calling thread among them
    // Set to stop the run before its next write; may be null.
    const std::atomic<bool>* cancel = nullptr;
    // Told the bytes done out of the total after each write; may be empty.
    const std::function<void(std::uint64_t done, std::uint64_t total)>& report;
    std::uint64_t total = 0; // report's total, an estimate
    std::uint64_t done = 0;  // report's count before this run
};

struct RingEnd {
    std::uint64_t blocks = 0;  // written
    std::uint64_t content = 0; // of the blocks written
    unsigned stop = 0;         // of the first block not written, 0 if none stopped
    bool cancelled = false;
};

// Reads blocks, has them transformed and writes them in order: one reader thread, workers that
// each transform a block, and the writer on the calling thread, which transforms blocks too while
// those of the group it is to write next are left over. A fixed number of blocks circulate,
// read and written several at a time, so memory stays flat and the threads seldom wait for one
// another. With one thread, or where no thread can be started, everything runs in turn on the
// calling thread, in the same reads and writes. Every write but the last is of whole blocks;
// cancelling is looked at before each write; exceptions from read and write end the run and
// come out of it.
RingEnd runRing(const RingOptions& options, const ReadBytes& read, const TransformBlock& transform,
                const WriteBytes& write);

// The CPUs this process can keep busy (its affinity mask and CPU quota), at most 8.
unsigned defaultThreads();

} // namespace kolvex
