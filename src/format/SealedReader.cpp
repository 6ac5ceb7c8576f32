#include "format/SealedReader.h"

#include "format/SealedFormat.h"
#include "runtime/LineEnds.h"
#include "runtime/Wipe.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kolvex {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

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

bool SealedReader::endsAfterHeader() {
    return position_ == end_ && !fill();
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
            position_ +=
                begin[run] == '\r' && position_ + 1 < end_ && begin[run + 1] == '\n' ? 2 : 1;
        }
    }
    return got;
}

bool SealedReader::startRawBody() {
    if (header_.size() != kHeaderLength || end_ - position_ < kLineEnd.size() ||
        std::string_view(buffer_.data() + position_, kLineEnd.size()) != kLineEnd) {
        return false;
    }
    position_ += kLineEnd.size();
    return true;
}

std::size_t SealedReader::readRaw(char* into, std::size_t count) {
    // What the buffer still holds comes first, then the file straight into place.
    const std::size_t held = std::min(end_ - position_, count);
    std::memcpy(into, buffer_.data() + position_, held);
    position_ += held;
    return held + (held < count ? file_.read(into + held, count - held) : 0);
}

void SealedReader::resumeBody(std::uint64_t n) {
    file_.seek(kHeaderLength + kLineEnd.size() + n);
    position_ = end_ = 0;
}

bool SealedReader::fill() {
    position_ = 0;
    end_ = file_.read(buffer_.data(), buffer_.size());
    return end_ > 0;
}

} // namespace kolvex
