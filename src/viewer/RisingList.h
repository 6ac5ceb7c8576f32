#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace kolvex {

// Entries that only grow in number and rise in order, in fixed-size chunks, so that growing never
// copies them or doubles their storage. Not locked: its owner locks.
template <typename Entry> class RisingList {
public:
    void push(const Entry& entry) {
        if (count_ % kChunkEntries == 0) {
            chunks_.push_back(std::make_unique<Entry[]>(kChunkEntries));
        }
        chunks_.back()[count_ % kChunkEntries] = entry;
        ++count_;
    }

    const Entry& operator[](std::size_t i) const {
        return chunks_[i / kChunkEntries][i % kChunkEntries];
    }
    std::size_t size() const { return count_; }

    // The first index in [from, to) whose entry below does not accept, to if none: as the entries
    // rise, those it accepts come first.
    template <typename Below>
    std::size_t partitionPoint(Below below, std::size_t from, std::size_t to) const {
        while (from < to) {
            const std::size_t middle = from + (to - from) / 2;
            if (below((*this)[middle])) {
                from = middle + 1;
            } else {
                to = middle;
            }
        }
        return from;
    }
    template <typename Below> std::size_t partitionPoint(Below below) const {
        return partitionPoint(below, 0, count_);
    }

    std::size_t memoryBytes() const {
        return chunks_.capacity() * sizeof(Chunk) + chunks_.size() * kChunkEntries * sizeof(Entry);
    }

private:
    static constexpr std::size_t kChunkEntries = 4096;
    using Chunk = std::unique_ptr<Entry[]>;

    std::vector<Chunk> chunks_;
    std::size_t count_ = 0;
};

} // namespace kolvex
