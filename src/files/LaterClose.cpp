/*
 * Descriptors pass through a queue to one worker thread, started on first use and shared by the
 * whole process. One mutex guards the queue and both flags; handed_ wakes the worker, closed_
 * wakes those waiting in finish(). At exit the static instance's destructor sets ending_ and
 * joins, and the worker returns only once the queue is empty.
 */
#include "files/LaterClose.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kolvex {
namespace {

class Closer {
public:
    ~Closer() {
        {
            const std::lock_guard lock(mutex_);
            ending_ = true;
        }
        handed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Starting the thread or queuing may throw; fd is then not in the queue, so the close at the
    // end is its only one.
    void close(int fd) noexcept {
        try {
            const std::lock_guard lock(mutex_);
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { run(); });
            }
            waiting_.push_back(fd);
            handed_.notify_one();
            return;
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        ::close(fd);
    }

    void finish() noexcept {
        std::unique_lock lock(mutex_);
        closed_.wait(lock, [this] { return waiting_.empty() && !closing_; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            handed_.wait(lock, [this] { return ending_ || !waiting_.empty(); });
            if (waiting_.empty()) {
                return; // ending, with nothing left
            }
            const int fd = waiting_.front();
            waiting_.pop_front();
            closing_ = true;
            // Unlocked so that a slow close does not hold up the next hand-over; closing_ tells
            // finish() that a descriptor already off the queue may still be open.
            lock.unlock();
            ::close(fd);
            lock.lock();
            closing_ = false;
            closed_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable handed_;
    std::condition_variable closed_;
    std::deque<int> waiting_;
    bool closing_ = false;
    bool ending_ = false;
    std::thread thread_;
};

Closer& closer() {
    static Closer instance;
    return instance;
}

} // namespace

void closeLater(int fd) noexcept {
    closer().close(fd);
}

void finishClosing() noexcept {
    closer().finish();
}

} // namespace kolvex
