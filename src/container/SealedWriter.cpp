/*
 * Streams the header line and then the body into the replacement, one write for each append.
 * column_ carries the unfinished line from one append to the next, so the cuts don't depend on how
 * the body is split; finish must follow the last piece.
 */
#include "container/SealedWriter.h"

#include "container/SealedFormat.h"
#include "runtime/SafeReplacement.h"

#include <cstring>

namespace kolvex {

SealedWriter::SealedWriter(SafeReplacement& out, std::string_view header) : out_(out) {
    out_.write(header);
    out_.write(kLineEnd);
}

void SealedWriter::append(std::string_view body) {
    // Room for the most line ends possible, as put checks no bounds: at column_ 69, 71 characters
    // end two lines, and 71 / 70 + 1 is 2.
    lines_.resize(body.size() + (body.size() / kLineWidth + 1) * kLineEnd.size());
    char* out = lines_.data();
    const auto put = [&out](const char* data, std::size_t size) {
        std::memcpy(out, data, size);
        out += size;
    };
    // A full line ends at once, so a body of whole lines gets no empty line after it.
    while (body.size() >= kLineWidth - column_) {
        const std::size_t take = kLineWidth - column_;
        if (take == kLineWidth) {
            put(body.data(), kLineWidth); // a constant size: copied inline
        } else {
            put(body.data(), take);
        }
        put(kLineEnd.data(), kLineEnd.size());
        body.remove_prefix(take);
        column_ = 0;
        anyLineEnded_ = true;
    }
    put(body.data(), body.size());
    column_ += body.size();
    out_.write(std::string_view(lines_.data(), static_cast<std::size_t>(out - lines_.data())));
}

void SealedWriter::finish() {
    // An empty body gets its one line end here; 140 characters, already ended twice, get none.
    if (column_ > 0 || !anyLineEnded_) {
        out_.write(kLineEnd);
        column_ = 0;
        anyLineEnded_ = true;
    }
}

} // namespace kolvex
