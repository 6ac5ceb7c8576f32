#pragma once

#include "container/Progress.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace kolvex {

// Passes a content through the keyed stream and the armour in blocks of whole lines: one reader
// thread, workers that each XOR and armour (or un-armour and XOR) a whole block at its own offset
// of the stream, and the writer on the calling thread, in file order. A fixed number of blocks
// circulate between them, so memory stays flat whatever the size. With one thread everything
// runs in turn on the calling thread; the bytes written are the same.
//
// Sealing: read gives the content; the writer gets the given prefix (the header line), then the
// body in lines of 70 characters, each ended by CR LF, at least one line.
// Opening: read gives the body's characters without line ends; the writer gets the content. A
// character outside the armour alphabet ends the run as Damaged.
//
// Every write but the last is of whole blocks: one with one thread, otherwise threads + 1, half of
// those circulating (fewer only before the end or before a block that ends the pass). Their
// bytes lie in memory at the same offset modulo a page as in the file, which the kernel copies
// fastest.
class Pipeline {
public:
    enum class Direction { Seal, Open };
    enum class Result { Done, Cancelled, Damaged };

    // Fills up to count bytes at into; fewer only at the end. May throw; runs on the reader.
    using Read = std::function<std::size_t(char* into, std::size_t count)>;
    // Takes the next bytes of the new file, the pieces in order. May throw; runs on the calling
    // thread.
    using Write = std::function<void(std::span<const std::string_view> pieces)>;

    // Content bytes per block: 500 units of 105 codes, each two full lines of the body.
    static constexpr std::size_t kUnitsPerBlock = 500;
    static constexpr std::size_t kBlockContent = 105 * kUnitsPerBlock;

    // Opening a body as sealing lays it out, from the file's bytes: raw gives the body's bytes
    // line ends included, and the workers take the line ends out of whole lines of 70 characters
    // and CR LF (and a shorter last one). From the first block laid out otherwise on, read gives
    // the characters, after resume(n) has set it to go on after the body's first n bytes.
    struct Lines {
        Read raw;
        std::function<void(std::uint64_t n)> resume;
    };

    // The CPUs this process can keep busy (its affinity mask and CPU quota), at most 8.
    static unsigned defaultThreads();

    // Runs with the stream that starts at origin (keyedStreamOrigin), touching no generator.
    // Progress counts content bytes out of total, an estimate, and ends with
    // the bytes done as the total; cancelling is looked at before each write. Exceptions from read
    // and write end the run and come out of it.
    static Result run(Direction direction, std::uint64_t origin, const Read& read,
                      const Write& write, std::string_view prefix, std::uint64_t total,
                      const Progress& progress, unsigned threads = defaultThreads(),
                      const Lines* lines = nullptr);
};

} // namespace kolvex
