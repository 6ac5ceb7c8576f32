#pragma once

#include "format/BodyLayout.h"
#include "runtime/BlockRing.h"

#include <cstdint>

namespace kolvex::body {

// Where a block's output goes in its out area: at the same offset modulo a page as in the file,
// which the kernel copies fastest.
inline char* placed(const Block& block, std::uint64_t fileOffset) {
    constexpr std::uint64_t kPage = 4096;
    return block.outArea + fileOffset % kPage;
}

// Threads pay off only over several blocks.
inline unsigned threadsFor(unsigned threads, std::uint64_t total) {
    return total >= 2 * kBlockContent ? threads : 1;
}

} // namespace kolvex::body
