#pragma once

namespace kolvex {

// Closes descriptors on a thread of its own. The last close of a file that is no longer named
// gives its blocks back to the file system, which takes a tenth of a second or more per GiB
// on some; no one need wait for that. The process's end waits until all are closed.
// Closes at once where no thread can be started.
void closeLater(int fd) noexcept;

// Waits until every descriptor handed to closeLater so far is closed.
void finishClosing() noexcept;

} // namespace kolvex
