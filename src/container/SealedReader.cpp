#include "container/SealedReader.h"

#include "container/SealedFormat.h"

namespace kolvex {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

SealedReader::SealedReader(const std::string& path) : file_(path), buffer_(kBufferSize) {
    while (header_.size() < kHeaderLength && (position_ < end_ || fill())) {
        const char c = buffer_[position_];
        if (isLineEnd(c)) {
            break;
        }
        header_.push_back(c);
        ++position_;
    }
}

std::size_t SealedReader::readBody(std::string& chunk, std::size_t count) {
    chunk.clear();
    while (chunk.size() < count && (position_ < end_ || fill())) {
        const char c = buffer_[position_++];
        if (!isLineEnd(c)) {
            chunk.push_back(c);
        }
    }
    return chunk.size();
}

bool SealedReader::fill() {
    position_ = 0;
    end_ = file_.read(buffer_.data(), buffer_.size());
    return end_ > 0;
}

} // namespace kolvex
