#pragma once

#include "container/Progress.h"
#include "runtime/BlockRing.h"

#include <cstdint>
#include <string_view>

namespace kolvex {

class SealedReader;

// Sealing and opening a body: the keyed stream and the armour, in blocks of whole lines spread
// over threads (BlockRing), with the stream that starts at origin (keyedStreamOrigin); no
// generator is touched. The bytes are the same whatever the number of threads. Cancelling is
// looked at before each write; exceptions from reading and writing end the work and come out.
struct BodyOptions {
    const Progress& progress;
    // Progress counts content bytes out of this, an estimate, and ends with the bytes done as
    // the total.
    std::uint64_t total = 0;
    unsigned threads = defaultThreads();
};

enum class BodyResult { Done, Cancelled, Damaged };

// Writes the header line (ended), then the content read through the stream and the armour, in
// lines of 70 characters each ended by CR LF, at least one line. Never Damaged.
BodyResult sealBody(std::uint64_t origin, std::string_view headerLine, const ReadBytes& content,
                    const WriteBytes& write, const BodyOptions& options);

// Writes the content that the body after the reader's header stands for. A character outside
// the armour alphabet ends it as Damaged, with nothing of its block or after it written.
BodyResult openBody(std::uint64_t origin, SealedReader& reader, const WriteBytes& write,
                    const BodyOptions& options);

} // namespace kolvex
