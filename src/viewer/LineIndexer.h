#pragma once

#include <atomic>
#include <thread>

namespace kolvex {

class LineIndex;
class ViewedFile;

// Builds a file's line index on a thread of its own, reading the file in large pieces without
// keeping them, so that the window shows the first lines at once and more as they are found. It
// stops at the end, when the file changed or cannot be read, or when it is destroyed.
class LineIndexer {
public:
    LineIndexer(const ViewedFile& file, LineIndex& index);
    ~LineIndexer();
    LineIndexer(const LineIndexer&) = delete;
    LineIndexer& operator=(const LineIndexer&) = delete;

    // The same work on the calling thread, for a text that is held whole anyway.
    static void scan(const ViewedFile& file, LineIndex& index, const std::atomic<bool>& stop);

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace kolvex
