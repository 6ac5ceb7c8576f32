#include "viewer/ViewerDocument.h"

#include <algorithm>

namespace kolvex {

ViewerDocument::ViewerDocument(std::unique_ptr<ViewedFile> file)
    : file_(std::move(file)), lines_(*file_, index_) {
    if (file_->held()) {
        const std::atomic<bool> stop{false};
        LineIndexer::scan(*file_, index_, stop);
    }
    // A file, held whole or not, may grow while it is shown.
    if (file_->fromFile()) {
        indexer_ = std::make_unique<LineIndexer>(*file_, index_);
    }
}

bool ViewerDocument::linesComplete() const {
    return index_.finished() && index_.scannedBytes() >= file_->size();
}

std::uint64_t ViewerDocument::shownEnd() const {
    if (file_->state() == ViewedFile::State::Intact) {
        return file_->size();
    }
    return index_.finished() ? file_->readableEnd()
                             : std::min(file_->readableEnd(), index_.scannedBytes());
}

std::uint64_t ViewerDocument::shownLines() {
    const std::uint64_t lines = index_.lineCount();
    if (file_->state() == ViewedFile::State::Intact || file_->held()) {
        return lines;
    }
    // Found in what is held: nothing more can be read.
    const std::uint64_t end = shownEnd();
    return end == 0 ? 1 : std::min(lines, lines_.lineOf(end - 1) + 1);
}

// A line end just before the scanned part's end may be a CR whose LF is still to come: the line
// after it is known only once the index has gone past it. An index stopped by a change or a
// failure goes no further.
bool ViewerDocument::indexed(std::uint64_t offset) const {
    return offset == 0 || index_.finished() || index_.scannedBytes() > offset ||
           file_->state() != ViewedFile::State::Intact;
}

std::uint64_t ViewerDocument::lineOf(std::uint64_t offset, ViewedLines::Reading& reading) {
    if (!indexed(offset)) {
        return index_.lineCount() - 1;
    }
    return lines_.lineOf(offset, reading);
}

std::uint64_t ViewerDocument::lineStart(std::uint64_t line, ViewedLines::Reading& reading) {
    return lines_.lineStart(line, reading).value_or(file_->size());
}

unsigned char ViewerDocument::byteAt(std::uint64_t offset, ViewedLines::Reading& reading) {
    const std::string_view piece = lines_.piece(offset, reading);
    return piece.empty() ? 0 : static_cast<unsigned char>(piece.front());
}

} // namespace kolvex
