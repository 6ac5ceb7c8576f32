#pragma once

#include <unistd.h>
#include <utility>

namespace kolvex {

// An open file descriptor that closes itself; -1 holds none.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const noexcept { return fd_; }
    bool open() const noexcept { return fd_ >= 0; }

    // Gives the descriptor up, to be closed by whoever takes it.
    int release() noexcept { return std::exchange(fd_, -1); }

    // Closes the descriptor held, without asking how the close went, and holds fd instead.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

} // namespace kolvex
