#pragma once

#include <cstdlib>
#include <grp.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace kolvex::test {

inline constexpr uid_t kNobody = 65534;

// Runs as user and group 65534, without supplementary groups, for its lifetime when the process
// is root, so that permission bits take effect: root's own groups (group 0 from a login) would
// otherwise grant the group bits of root's files. Otherwise the process keeps its own user.
class Unprivileged {
public:
    Unprivileged() : dropped_(::geteuid() == 0) {
        if (!dropped_) {
            return;
        }
        const int count = ::getgroups(0, nullptr);
        groups_.resize(static_cast<std::size_t>(count > 0 ? count : 0));
        if (count < 0 || ::getgroups(count, groups_.data()) != count ||
            ::setgroups(0, nullptr) != 0 || ::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0) {
            std::abort();
        }
    }
    ~Unprivileged() {
        if (dropped_ && (::seteuid(0) != 0 || ::setegid(0) != 0 ||
                         ::setgroups(groups_.size(), groups_.data()) != 0)) {
            std::abort();
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool dropped_;
    std::vector<gid_t> groups_;
};

} // namespace kolvex::test
