#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kolvex {

class LineIndex;
class ViewedFile;

// Builds a file's line index on a thread of its own, reading the file in large pieces without
// keeping them, so that the window shows the first lines at once and more as they are found. At
// the end it waits for the file to grow and indexes what was added, as a log viewer follows; it
// stops when the file changed otherwise or cannot be read, or when it is destroyed.
class LineIndexer {
public:
    LineIndexer(const ViewedFile& file, LineIndex& index);
    ~LineIndexer();
    LineIndexer(const LineIndexer&) = delete;
    LineIndexer& operator=(const LineIndexer&) = delete;

    // The same work on the calling thread, from where the index has got to the file's end, for a
    // text that is held whole anyway.
    static void scan(const ViewedFile& file, LineIndex& index, const std::atomic<bool>& stop);

private:
    void follow(const ViewedFile& file, LineIndex& index);

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable stopped_;
    std::thread thread_;
};

} // namespace kolvex
