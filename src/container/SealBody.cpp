/*
 * Seals content block by block: each block is XORed with the keyed stream, armoured and cut into
 * ended lines. sealBody hands runRing the reader, the writer and a SealBlocks that does this work.
 * A block's place in the stream and in the file follows from its index alone, so no block needs
 * another's result.
 */
#include "cipher/Armour.h"
#include "container/BodyBlocks.h"
#include "container/BodyCoding.h"
#include "runtime/Generator.h"

#include <algorithm>
#include <cstring>

namespace kolvex {
namespace {

using namespace body;

char* endLine(char* at) {
    std::memcpy(at, kLineEnd.data(), kLineEnd.size());
    return at + kLineEnd.size();
}

// Block k of the content is the body's lines from k * kBlockLines on, after the header line.
class SealBlocks {
public:
    SealBlocks(std::uint64_t origin, std::string_view headerLine)
        : origin_(origin), headerLine_(headerLine) {}

    void operator()(Block& block) const {
        const std::uint64_t k = block.index;
        // Block 0 opens the file with the header line; block 2 starts at headerLine_.size() + 2 *
        // kBlockLines, which holds only while the blocks before the last are full.
        char* const begin = placed(block, k == 0 ? 0 : headerLine_.size() + k * kBlockLines);
        char* out = begin;
        if (k == 0) {
            std::memcpy(out, headerLine_.data(), headerLine_.size());
            out += headerLine_.size();
        }
        auto* codes = reinterpret_cast<unsigned char*>(block.in);
        const std::size_t n = block.inLength;
        // XORs in place, so block.in no longer holds the content afterwards.
        Generator::xorStream(origin_, k * kBlockContent, codes, n);
        std::size_t i = 0;
        for (; i + kUnitContent <= n; i += kUnitContent, out += kUnitLines) {
            armour::stretchUnit(codes + i, out);
        }
        if (i < n) { // the last lines, the very last one shorter
            char lines[kUnitArmour];
            const std::size_t length = armour::stretchedLength(n - i);
            armour::stretch(codes + i, n - i, lines);
            // With 100 characters and lines of 70, this writes 70, then 30, each followed by its
            // line end.
            for (std::size_t at = 0; at < length; at += kLineWidth) {
                const std::size_t take = std::min(kLineWidth, length - at);
                std::memcpy(out, lines + at, take);
                out = endLine(out + take);
            }
        } else if (n == 0 && k == 0) {
            out = endLine(out); // an empty body is one empty line
        }
        // In block 0 the output includes the header line, while content counts only the bytes
        // read.
        block.out = {begin, static_cast<std::size_t>(out - begin)};
        block.content = n;
    }

private:
    std::uint64_t origin_;
    // Only a view: the caller's string must outlive the run.
    std::string_view headerLine_;
};

} // namespace

BodyResult sealBody(std::uint64_t origin, std::string_view headerLine, const ReadBytes& content,
                    const WriteBytes& write, const BodyOptions& options) {
    // Every output buffer has room for the header line, though only block 0 carries it.
    const RingEnd end = runRing({.inCapacity = kBlockContent,
                                 .outCapacity = headerLine.size() + kBlockLines,
                                 .threads = threadsFor(options.threads, options.total),
                                 .cancel = options.progress.cancel,
                                 .report = options.progress.report,
                                 .total = options.total},
                                content, SealBlocks(origin, headerLine), write);
    if (end.cancelled) {
        return BodyResult::Cancelled;
    }
    options.progress.tell(end.content, end.content); // the total, now that it is known
    return BodyResult::Done;
}

} // namespace kolvex
