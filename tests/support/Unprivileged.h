#pragma once

#include <cstdlib>
#include <sys/types.h>
#include <unistd.h>

namespace kolvex::test {

inline constexpr uid_t kNobody = 65534;

// Runs as user and group 65534 for its lifetime when the process is root, so that permission
// bits take effect; otherwise the process keeps its own user.
class Unprivileged {
public:
    Unprivileged() : dropped_(::geteuid() == 0) {
        if (dropped_ && (::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)) {
            std::abort();
        }
    }
    ~Unprivileged() {
        if (dropped_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) {
            std::abort();
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool dropped_;
};

} // namespace kolvex::test
