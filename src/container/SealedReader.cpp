#include "container/SealedReader.h"

#include "container/SealedFormat.h"
#include "runtime/Wipe.h"

#include <algorithm>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <immintrin.h>
#endif

namespace kolvex {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Where the first CR or LF stands among the n characters, n if none does: one pass for both,
// sixteen characters a step, as lines are long and line ends few.
std::size_t firstLineEnd(const char* text, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        const int ends = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (ends != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(ends)));
        }
    }
#endif
    while (i < n && !isLineEnd(text[i])) {
        ++i;
    }
    return i;
}

} // namespace

SealedReader::SealedReader(const std::string& path) : SealedReader(InputFile(path)) {}

SealedReader::SealedReader(InputFile file) : file_(std::move(file)), buffer_(kBufferSize) {
    while (header_.size() < kHeaderLength && (position_ < end_ || fill())) {
        const char c = buffer_[position_];
        if (isLineEnd(c)) {
            // The line end stays unread, since startRawBody has to find it there; readBody passes
            // over it like any other.
            break;
        }
        header_.push_back(c);
        ++position_;
    }
}

SealedReader::~SealedReader() {
    wipe(header_);
}

std::size_t SealedReader::readBody(std::string& chunk, std::size_t count) {
    chunk.resize(count);
    chunk.resize(readBody(chunk.data(), count));
    return chunk.size();
}

std::size_t SealedReader::readBody(char* into, std::size_t count) {
    std::size_t got = 0;
    while (got < count && (position_ < end_ || fill())) {
        // The run up to the next line end, copied whole.
        const char* begin = buffer_.data() + position_;
        const std::size_t n = std::min(end_ - position_, count - got);
        const std::size_t run = firstLineEnd(begin, n);
        std::memcpy(into + got, begin, run);
        got += run;
        position_ += run;
        if (run < n) { // passes over the line end, a CR LF at once
            // A CR LF split between two fills is passed in two steps, with the same result: the LF
            // is then a run of length zero.
            position_ +=
                begin[run] == '\r' && position_ + 1 < end_ && begin[run + 1] == '\n' ? 2 : 1;
        }
    }
    return got;
}

bool SealedReader::fill() {
    position_ = 0;
    end_ = file_.read(buffer_.data(), buffer_.size());
    return end_ > 0;
}

} // namespace kolvex
