#pragma once

#include "support/Unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kolvex::test {

// Another program that holds a file open for writing and does nothing with it until it is let
// go: a child process of the given name (what /proc/PID/comm shows), as user 65534 when asked
// and the process is root.
class IdleWriter {
public:
    IdleWriter(const std::string& path, const char* name, bool asNobody = false) {
        if (::pipe(ready_) != 0 || ::pipe(release_) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ != 0) {
            char byte = 0;
            holding_ = pid_ > 0 && ::read(ready_[0], &byte, 1) == 1 && byte == 'y';
            return;
        }
        if (asNobody && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(1);
        }
        ::prctl(PR_SET_DUMPABLE, 1); // its descriptors as visible as any other program's
        ::prctl(PR_SET_NAME, name);
        const int fd = ::open(path.c_str(), O_WRONLY);
        char byte = fd >= 0 ? 'y' : 'n';
        (void)::write(ready_[1], &byte, 1);
        (void)::read(release_[0], &byte, 1);
        ::_exit(0);
    }
    ~IdleWriter() { letGo(); }
    IdleWriter(const IdleWriter&) = delete;
    IdleWriter& operator=(const IdleWriter&) = delete;

    // Whether it has the file open.
    bool holding() const { return holding_; }
    pid_t pid() const { return pid_; }

    // Ends it, and with it its descriptor.
    void letGo() {
        if (pid_ > 0) {
            (void)::write(release_[1], "x", 1);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        for (int* fd : {&ready_[0], &ready_[1], &release_[0], &release_[1]}) {
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
        }
    }

private:
    int ready_[2] = {-1, -1};
    int release_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool holding_ = false;
};

} // namespace kolvex::test
