#pragma once

#include "viewer/LineIndex.h"
#include "viewer/LineIndexer.h"
#include "viewer/ViewedFile.h"
#include "viewer/ViewedLines.h"

#include <cstdint>
#include <memory>

namespace kolvex {

// A file opened for viewing with its lines: a content held whole is indexed at once, a file read
// block by block on a thread while it is shown, and so is what a file gains while shown. It
// answers what the caret and the view ask of the text shown, as far as the index has reached.
class ViewerDocument {
public:
    explicit ViewerDocument(std::unique_ptr<ViewedFile> file);

    ViewedFile& file() const { return *file_; }
    const LineIndex& index() const { return index_; }
    ViewedLines& lines() { return lines_; }

    // Whether every line of the text has been found.
    bool linesComplete() const;
    // Where the text shown ends: once the file changed or failed, where what was read of it ends.
    std::uint64_t shownEnd() const;
    // The lines found, up to the one that holds the text's last byte shown.
    std::uint64_t shownLines();
    // Whether the index has gone past offset, so that lineOf gives its line.
    bool indexed(std::uint64_t offset) const;
    // The line of the byte at offset; the last line found for one the index has not reached.
    std::uint64_t lineOf(std::uint64_t offset, ViewedLines::Reading& reading);
    // Where line starts; the text's end when it cannot be had.
    std::uint64_t lineStart(std::uint64_t line, ViewedLines::Reading& reading);
    // The byte at offset; 0 where it cannot be had.
    unsigned char byteAt(std::uint64_t offset, ViewedLines::Reading& reading);

private:
    std::unique_ptr<ViewedFile> file_;
    LineIndex index_;
    ViewedLines lines_;
    // Last, so that the thread stops before what it works on goes.
    std::unique_ptr<LineIndexer> indexer_;
};

} // namespace kolvex
