#include "cipher/Armour.h"
#include "container/BodyBlocks.h"
#include "container/BodyCoding.h"
#include "format/SealedReader.h"
#include "runtime/Generator.h"
#include "runtime/LineEnds.h"

#include <cstring>
#include <optional>

namespace kolvex {
namespace {

using namespace body;

// Why a block is not written.
constexpr unsigned kDamaged = 1;
constexpr unsigned kLaidOutOtherwise = 2;

bool isCrLfAt(const char* at) {
    return std::memcmp(at, kLineEnd.data(), kLineEnd.size()) == 0;
}

// Moves the characters of the n bytes at text together at its start and gives their number;
// nothing when the bytes are not whole lines of 70 characters and CR LF, the last line up to 70
// of them. For a block's lines after its whole units.
std::optional<std::size_t> unwrap(char* text, std::size_t n) {
    const std::size_t line = kLineWidth + kLineEnd.size();
    std::size_t from = 0;
    std::size_t to = 0;
    for (; n - from >= line && firstLineEnd(text + from, kLineWidth) == kLineWidth &&
           isCrLfAt(text + from + kLineWidth);
         from += line, to += kLineWidth) {
        std::memmove(text + to, text + from, kLineWidth);
    }
    if (from < n) {
        // Only a last block ends so: in a full one, what is left is whole lines of bytes.
        const std::size_t rest = n - from;
        if (rest < kLineEnd.size() || rest > line || !isCrLfAt(text + n - kLineEnd.size()) ||
            firstLineEnd(text + from, rest - kLineEnd.size()) != rest - kLineEnd.size()) {
            return std::nullopt;
        }
        std::memmove(text + to, text + from, rest - kLineEnd.size());
        to += rest - kLineEnd.size();
    }
    return to;
}

// Block k of the body (from the run's first block on) is the content from k * kBlockContent on.
// From the file's bytes (lined), the workers take out the line ends of sealing's layout.
class OpenBlocks {
public:
    OpenBlocks(std::uint64_t origin, bool lined, std::uint64_t first)
        : origin_(origin), lined_(lined), first_(first) {}

    void operator()(Block& block) const {
        const std::uint64_t k = first_ + block.index;
        char* const out = placed(block, k * kBlockContent);
        auto* codes = reinterpret_cast<unsigned char*>(out);
        char* text = block.in;
        std::size_t length = block.inLength; // bytes of lines, then characters
        std::size_t n = 0;                   // codes of the whole units
        if (lined_) {
            // A unit that fails may be laid out otherwise or damaged: the character-by-character
            // path tells which, from this block on.
            for (; length >= kUnitLines; text += kUnitLines, length -= kUnitLines) {
                if (!armour::shrinkUnit(text, codes + n)) {
                    block.stop = kLaidOutOtherwise;
                    return;
                }
                n += kUnitContent;
            }
            const std::optional<std::size_t> unwrapped = unwrap(text, length);
            if (!unwrapped) {
                block.stop = kLaidOutOtherwise;
                return;
            }
            length = *unwrapped;
        }
        if (!armour::shrink(text, length, codes + n)) {
            block.stop = kDamaged;
            return;
        }
        n += armour::shrunkLength(length);
        Generator::xorStream(origin_, k * kBlockContent, codes, n);
        block.out = {out, n};
        block.content = n;
    }

private:
    std::uint64_t origin_;
    bool lined_;
    std::uint64_t first_;
};

} // namespace

BodyResult openBody(std::uint64_t origin, SealedReader& reader, const WriteBytes& write,
                    const BodyOptions& options) {
    RingOptions ring{.inCapacity = kBlockLines,
                     .outCapacity = kBlockContent,
                     .threads = threadsFor(options.threads, options.total),
                     .cancel = options.progress.cancel,
                     .report = options.progress.report,
                     .total = options.total};
    RingEnd end;
    const bool lined = reader.startRawBody();
    if (lined) {
        end = runRing(
            ring, [&reader](char* into, std::size_t count) { return reader.readRaw(into, count); },
            OpenBlocks(origin, true, 0), write);
    }
    if (!lined || end.stop == kLaidOutOtherwise) {
        // The blocks done were whole lines, each of the same bytes: the rest goes on from there,
        // character by character.
        const std::uint64_t first = end.blocks;
        if (lined) {
            reader.resumeBody(first * kBlockLines);
        }
        ring.inCapacity = kBlockArmour;
        ring.done = end.content;
        const RingEnd rest = runRing(
            ring, [&reader](char* into, std::size_t count) { return reader.readBody(into, count); },
            OpenBlocks(origin, false, first), write);
        end = {end.blocks + rest.blocks, end.content + rest.content, rest.stop, rest.cancelled};
    }
    if (end.cancelled) {
        return BodyResult::Cancelled;
    }
    if (end.stop == kDamaged) {
        return BodyResult::Damaged;
    }
    options.progress.tell(end.content, end.content); // the total, now that it is known
    return BodyResult::Done;
}

} // namespace kolvex
