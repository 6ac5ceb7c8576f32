#include "viewer/ViewerDocument.h"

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

} // namespace kolvex
