#include "viewer/LineIndex.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kolvex {

namespace {

constexpr std::uint64_t kTabWidth = 8;

bool isLineEndOrTab(char c) {
    return c == '\n' || c == '\r' || c == '\t';
}

// Finds the bytes that end a line or are tabs, sixteen bytes at a time where the CPU can: most
// bytes are neither, and this is all the index's work. The last sixteen looked at are kept, so
// that a text dense with line ends is not looked at again for each of them.
class LineEndsAndTabs {
public:
    LineEndsAndTabs(const char* data, std::size_t size) : data_(data), size_(size) {}

    // The first such byte from i on; size when there is none.
    std::size_t next(std::size_t i) {
#if defined(__SSE2__)
        if (i >= base_ && i < base_ + 16) {
            const unsigned rest = mask_ & (~0u << (i - base_));
            if (rest != 0) {
                return base_ + static_cast<std::size_t>(__builtin_ctz(rest));
            }
            i = base_ + 16;
        }
        const __m128i feed = _mm_set1_epi8('\n');
        const __m128i ret = _mm_set1_epi8('\r');
        const __m128i tab = _mm_set1_epi8('\t');
        for (; i + 16 <= size_; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + i));
            const __m128i found =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, feed), _mm_cmpeq_epi8(bytes, ret)),
                             _mm_cmpeq_epi8(bytes, tab));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found));
            if (mask != 0) {
                base_ = i;
                mask_ = mask;
                return i + static_cast<std::size_t>(__builtin_ctz(mask));
            }
        }
#endif
        while (i < size_ && !isLineEndOrTab(data_[i])) {
            ++i;
        }
        return i;
    }

private:
    const char* data_;
    std::size_t size_;
    std::size_t base_ = SIZE_MAX - 16;
    unsigned mask_ = 0;
};

} // namespace

LineIndex::LineIndex() {
    fresh_.push_back(last_);
    publish();
}

void LineIndex::add(const char* data, std::size_t size) {
    LineEndsAndTabs finder(data, size);
    for (std::size_t i = 0; i < size;) {
        if (afterCarriageReturn_) {
            afterCarriageReturn_ = false;
            if (data[i] == '\n') {
                lineStartsAt(offset_ + i + 1);
                ++i;
                continue;
            }
            lineStartsAt(offset_ + i);
        }
        const std::size_t special = finder.next(i);
        column_ += special - i;
        if (special == size) {
            break;
        }
        const char c = data[special];
        if (c == '\n') {
            lineStartsAt(offset_ + special + 1);
        } else if (c == '\r') {
            afterCarriageReturn_ = true;
        } else {
            column_ = (column_ / kTabWidth + 1) * kTabWidth;
        }
        i = special + 1;
    }
    offset_ += size;
    publish();
}

void LineIndex::finish() {
    if (afterCarriageReturn_) {
        afterCarriageReturn_ = false;
        lineStartsAt(offset_);
    }
    widest_ = std::max(widest_, column_);
    publish();
    const std::lock_guard lock(mutex_);
    finished_ = true;
}

void LineIndex::lineStartsAt(std::uint64_t offset) {
    widest_ = std::max(widest_, column_);
    column_ = 0;
    const std::uint64_t line = lines_++;
    if (line - last_.line >= kLinesPerCheckpoint || offset - last_.offset >= kBytesPerCheckpoint)
        [[unlikely]] {
        last_ = {line, offset};
        fresh_.push_back(last_);
    }
}

// Hands what the scan found to the readers; the line in progress counts from where it starts.
void LineIndex::publish() {
    const std::lock_guard lock(mutex_);
    for (const Checkpoint& checkpoint : fresh_) {
        if (count_ % kChunkEntries == 0) {
            chunks_.push_back(std::make_unique<Checkpoint[]>(kChunkEntries));
        }
        chunks_.back()[count_ % kChunkEntries] = checkpoint;
        ++count_;
    }
    fresh_.clear();
    publishedLines_ = lines_;
    publishedWidest_ = std::max(widest_, column_);
    publishedBytes_ = offset_;
}

// The checkpoints rise in line and offset alike: the last one that below accepts.
template <typename Below> LineIndex::Checkpoint LineIndex::lastWhere(Below below) const {
    const std::lock_guard lock(mutex_);
    const auto at = [&](std::size_t i) -> const Checkpoint& {
        return chunks_[i / kChunkEntries][i % kChunkEntries];
    };
    // The first checkpoint, line 0 at offset 0, is below anything.
    std::size_t low = 0;
    std::size_t high = count_;
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        if (below(at(middle))) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return at(low);
}

LineIndex::Checkpoint LineIndex::checkpointBefore(std::uint64_t line) const {
    return lastWhere([line](const Checkpoint& checkpoint) { return checkpoint.line <= line; });
}

LineIndex::Checkpoint LineIndex::checkpointAtOffset(std::uint64_t offset) const {
    return lastWhere(
        [offset](const Checkpoint& checkpoint) { return checkpoint.offset <= offset; });
}

std::uint64_t LineIndex::lineCount() const {
    const std::lock_guard lock(mutex_);
    return publishedLines_;
}

std::uint64_t LineIndex::widestColumns() const {
    const std::lock_guard lock(mutex_);
    return publishedWidest_;
}

std::uint64_t LineIndex::scannedBytes() const {
    const std::lock_guard lock(mutex_);
    return publishedBytes_;
}

bool LineIndex::finished() const {
    const std::lock_guard lock(mutex_);
    return finished_;
}

std::size_t LineIndex::memoryBytes() const {
    const std::lock_guard lock(mutex_);
    return sizeof *this + chunks_.capacity() * sizeof(Chunk) +
           chunks_.size() * kChunkEntries * sizeof(Checkpoint) +
           fresh_.capacity() * sizeof(Checkpoint);
}

} // namespace kolvex
