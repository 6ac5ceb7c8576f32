#pragma once

#include "viewer/LineIndex.h"
#include "viewer/LineIndexer.h"
#include "viewer/ViewedFile.h"
#include "viewer/ViewedLines.h"

#include <memory>

namespace kolvex {

// A file opened for viewing with its lines: a content held whole is indexed at once, a file read
// block by block on a thread while it is shown, and so is what a file gains while shown.
class ViewerDocument {
public:
    explicit ViewerDocument(std::unique_ptr<ViewedFile> file);

    ViewedFile& file() { return *file_; }
    const LineIndex& index() const { return index_; }
    ViewedLines& lines() { return lines_; }

private:
    std::unique_ptr<ViewedFile> file_;
    LineIndex index_;
    ViewedLines lines_;
    // Last, so that the thread stops before what it works on goes.
    std::unique_ptr<LineIndexer> indexer_;
};

} // namespace kolvex
