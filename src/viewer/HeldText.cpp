/*
 * Answers reads from copied runs of a text, finding the run by binary search, which needs the runs
 * sorted by offset. A read stops at its run's end even if another run follows.
 */
#include "viewer/HeldText.h"

#include <algorithm>
#include <cstring>

namespace kolvex {

HeldText::HeldText(std::uint64_t size, std::vector<Run> runs)
    : size_(size), runs_(std::move(runs)) {}

std::size_t HeldText::read(std::uint64_t offset, char* out, std::size_t count) const {
    // The first run that starts after offset, so only the one before it can hold offset.
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), offset,
                         [](std::uint64_t at, const Run& run) { return at < run.offset; });
    if (after == runs_.begin()) {
        return 0;
    }
    const Run& run = *(after - 1);
    if (offset >= run.end()) {
        return 0;
    }
    const auto got = static_cast<std::size_t>(std::min<std::uint64_t>(count, run.end() - offset));
    std::memcpy(out, run.bytes.data() + (offset - run.offset), got);
    return got;
}

bool HeldText::whole() const noexcept {
    return size_ == 0 ||
           (runs_.size() == 1 && runs_.front().offset == 0 && runs_.front().end() == size_);
}

} // namespace kolvex
