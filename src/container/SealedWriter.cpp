#include "container/SealedWriter.h"

#include "container/SealedFormat.h"
#include "runtime/SafeReplacement.h"

#include <algorithm>

namespace kolvex {

SealedWriter::SealedWriter(SafeReplacement& out, std::string_view header) : out_(out) {
    out_.write(header);
    out_.write(kLineEnd);
}

void SealedWriter::append(std::string_view body) {
    lines_.clear();
    while (!body.empty()) {
        const std::size_t take = std::min(kLineWidth - column_, body.size());
        lines_.append(body.substr(0, take));
        body.remove_prefix(take);
        column_ += take;
        // A full line ends at once, so a body of whole lines gets no empty line after it.
        if (column_ == kLineWidth) {
            lines_.append(kLineEnd);
            column_ = 0;
            anyLineEnded_ = true;
        }
    }
    out_.write(lines_);
}

void SealedWriter::finish() {
    if (column_ > 0 || !anyLineEnded_) {
        out_.write(kLineEnd);
        column_ = 0;
        anyLineEnded_ = true;
    }
}

} // namespace kolvex
