#include "container/SealedReader.h"

#include "container/SealedFormat.h"
#include "runtime/Wipe.h"

#include <algorithm>
#include <cstring>

namespace kolvex {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

SealedReader::SealedReader(const std::string& path) : SealedReader(InputFile(path)) {}

SealedReader::SealedReader(InputFile file) : file_(std::move(file)), buffer_(kBufferSize) {
    while (header_.size() < kHeaderLength && (position_ < end_ || fill())) {
        const char c = buffer_[position_];
        if (isLineEnd(c)) {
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
        // The run up to the next line end, copied whole: lines are long, line ends few.
        const char* begin = buffer_.data() + position_;
        const std::size_t n = std::min(end_ - position_, count - got);
        const char* stop = static_cast<const char*>(std::memchr(begin, '\r', n));
        const std::size_t beforeCr = stop == nullptr ? n : static_cast<std::size_t>(stop - begin);
        stop = static_cast<const char*>(std::memchr(begin, '\n', beforeCr));
        const std::size_t run = stop == nullptr ? beforeCr : static_cast<std::size_t>(stop - begin);
        std::memcpy(into + got, begin, run);
        got += run;
        position_ += run;
        if (run < n) { // passes over the line end, a CR LF at once
            position_ +=
                begin[run] == '\r' && position_ + 1 < end_ && begin[run + 1] == '\n' ? 2 : 1;
        }
    }
    return got;
}

std::optional<std::uint64_t> SealedReader::armourBodyLength() {
    std::uint64_t length = 0;
    while (position_ < end_ || fill()) {
        const auto* in = reinterpret_cast<const unsigned char*>(buffer_.data()) + position_;
        const std::size_t n = end_ - position_;
        std::size_t lineEnds = 0;
        unsigned outside = 0;
        const auto look = [&](std::size_t from, std::size_t size) {
            // Local sums: stores through references might alias the bytes and stop the compiler.
            // Byte-wide sums (a block has at most 64 line ends): sixteen characters a step.
            std::uint8_t count = 0;
            std::uint8_t bad = 0;
            for (std::size_t j = from; j < from + size; ++j) {
                const std::uint8_t c = in[j];
                const auto lineEnd = static_cast<std::uint8_t>((c == '\r') | (c == '\n'));
                const auto armour = static_cast<std::uint8_t>(isArmour(static_cast<char>(c)));
                count = static_cast<std::uint8_t>(count + lineEnd);
                bad = static_cast<std::uint8_t>(bad | ((lineEnd | armour) ^ 1));
            }
            lineEnds += count;
            outside |= bad;
        };
        // Blocks of a fixed size without branches, so that the compiler checks many at once.
        constexpr std::size_t kBlock = 64;
        std::size_t i = 0;
        for (; i + kBlock <= n; i += kBlock) {
            look(i, kBlock);
        }
        look(i, n - i);
        if (outside != 0) {
            return std::nullopt;
        }
        length += n - lineEnds;
        position_ = end_;
    }
    return length;
}

bool SealedReader::fill() {
    position_ = 0;
    end_ = file_.read(buffer_.data(), buffer_.size());
    return end_ > 0;
}

} // namespace kolvex
