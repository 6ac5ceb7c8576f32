/*
 * Searches a text for a byte pattern, forwards or backwards, in pieces of bounded size. Pattern
 * and text go through the same 256-entry table, so that ignoring case is still a plain comparison
 * of bytes. The ViewedFile overloads pass straight on to nextIn and previousIn, while the HeldText
 * ones first cut the range to each run. A range limits where a match starts, so the match itself
 * may reach beyond its end.
 */
#include "viewer/ByteSearch.h"

#include "runtime/CodePage.h"
#include "viewer/HeldText.h"
#include "viewer/ViewedFile.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kolvex {

namespace {

// How many match starts one read covers; the buffers add the pattern's length less one, so that
// the last of them can be compared in full.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

} // namespace

ByteSearch::ByteSearch(std::string codes, Case letterCase)
    : codes_(std::move(codes)), folded_(letterCase == Case::Ignored) {
    // For exact case the table maps each code to itself.
    for (std::size_t code = 0; code < fold_.size(); ++code) {
        fold_[code] = folded_ ? lowerWindows1251(static_cast<unsigned char>(code))
                              : static_cast<unsigned char>(code);
    }
    // Folded once here, since the searches compare it with text that is already folded.
    for (char& c : codes_) {
        c = static_cast<char>(fold_[static_cast<unsigned char>(c)]);
    }
}

template <typename Text>
std::size_t ByteSearch::readFolded(const Text& file, std::uint64_t offset, char* out,
                                   std::size_t count) const {
    const std::size_t got = file.read(offset, out, count);
    if (folded_) {
        // One byte becomes one byte, so a position in the buffer still gives the offset in the
        // text.
        std::transform(out, out + got, out, [this](char c) {
            return static_cast<char>(fold_[static_cast<unsigned char>(c)]);
        });
    }
    return got;
}

std::optional<std::uint64_t> ByteSearch::next(const ViewedFile& file, std::uint64_t from,
                                              std::uint64_t to) const {
    return nextIn(file, from, to);
}

std::optional<std::uint64_t> ByteSearch::previous(const ViewedFile& file, std::uint64_t from,
                                                  std::uint64_t to) const {
    return previousIn(file, from, to);
}

// A match does not span two runs: what lies between them is not known.
std::optional<std::uint64_t> ByteSearch::next(const HeldText& text, std::uint64_t from,
                                              std::uint64_t to) const {
    for (const HeldText::Run& run : text.runs()) {
        // A run shorter than the pattern holds no match, and the subtraction below would wrap for
        // it.
        if (run.end() - run.offset < codes_.size()) {
            continue;
        }
        // One past the last start at which a match fits in the run: a run of 10 bytes at 100 and a
        // pattern of 3 give 108, as a match at 107 takes bytes 107 to 109.
        const std::uint64_t last = run.end() - codes_.size() + 1;
        if (from < last && run.offset < to) {
            if (const auto found = nextIn(text, std::max(from, run.offset), std::min(to, last))) {
                return found;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ByteSearch::previous(const HeldText& text, std::uint64_t from,
                                                  std::uint64_t to) const {
    // The runs are in file order, so the first match found from the back is the last one in the
    // text.
    for (auto run = text.runs().rbegin(); run != text.runs().rend(); ++run) {
        if (run->end() - run->offset < codes_.size()) {
            continue;
        }
        const std::uint64_t last = run->end() - codes_.size() + 1;
        if (from < last && run->offset < to) {
            if (const auto found =
                    previousIn(text, std::max(from, run->offset), std::min(to, last))) {
                return found;
            }
        }
    }
    return std::nullopt;
}

template <typename Text>
std::optional<std::uint64_t> ByteSearch::nextIn(const Text& file, std::uint64_t from,
                                                std::uint64_t to) const {
    const std::size_t length = codes_.size();
    // An empty pattern is never found, and a text shorter than the pattern would make the next
    // subtraction wrap.
    if (length == 0 || file.size() < length) {
        return std::nullopt;
    }
    to = std::min(to, file.size() - length + 1);
    const auto piece = std::make_unique<char[]>(kPieceSize + length - 1);
    for (std::uint64_t start = from; start < to; start += kPieceSize) {
        const std::size_t got = readFolded(file, start, piece.get(), kPieceSize + length - 1);
        // A read cut short may still hold a match, so the search gives up only when the pattern
        // cannot fit in what came.
        if (got < length) {
            return std::nullopt;
        }
        const void* hit = ::memmem(piece.get(), got, codes_.data(), length);
        if (hit != nullptr) {
            const std::uint64_t at =
                start + static_cast<std::uint64_t>(static_cast<const char*>(hit) - piece.get());
            // The extra bytes can hold a match that starts at or after to. It is the first in the
            // piece, so there is none before it either.
            return at < to ? std::optional(at) : std::nullopt;
        }
    }
    return std::nullopt;
}

template <typename Text>
std::optional<std::uint64_t> ByteSearch::previousIn(const Text& file, std::uint64_t from,
                                                    std::uint64_t to) const {
    const std::size_t length = codes_.size();
    if (length == 0 || file.size() < length) {
        return std::nullopt;
    }
    to = std::min(to, file.size() - length + 1);
    const auto piece = std::make_unique<char[]>(kPieceSize + length - 1);
    while (to > from) {
        // Takes the starts from the back: with from at 0 and to at 2.5 MiB, the pieces start at
        // 1.5 MiB, 0.5 MiB and 0.
        const std::uint64_t start = to - std::min<std::uint64_t>(to - from, kPieceSize);
        const auto starts = static_cast<std::size_t>(to - start);
        const std::size_t got = readFolded(file, start, piece.get(), starts + length - 1);
        // The range was cut so that these bytes lie within the text; fewer mean that a part could
        // not be read, and a later match might be missed.
        if (got < starts + length - 1) {
            return std::nullopt;
        }
        std::optional<std::uint64_t> last;
        for (const char* at = piece.get(); at < piece.get() + starts;) {
            const auto* hit = static_cast<const char*>(::memmem(
                at, static_cast<std::size_t>(piece.get() + got - at), codes_.data(), length));
            if (hit == nullptr || hit >= piece.get() + starts) {
                break;
            }
            last = start + static_cast<std::uint64_t>(hit - piece.get());
            // Goes on by one byte and not by the pattern's length, so that overlapping matches
            // count: the last "aa" in "aaa" starts at 1.
            at = hit + 1;
        }
        if (last) {
            return last;
        }
        to = start;
    }
    return std::nullopt;
}

} // namespace kolvex
