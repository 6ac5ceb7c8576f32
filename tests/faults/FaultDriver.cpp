// Seals or opens one file while its system calls are made to fail, for the fault and crash tests,
// which run it with libfiu's POSIX wrappers preloaded:
//
//   fault_driver <seal|open> <path> <unnamed|named> <action> <point> <n> <errno>
//
// named: the file system is made to refuse unnamed new files, so a named one is made instead.
// Actions, counting the calls of every failure point from the start of the operation:
//   none    nothing fails
//   once    the n-th call of the point fails with errno
//   from    the n-th and every later call of the point fail with errno
//   short   the n-th call of the point (a write) writes only part of its bytes, and the call
//           after it fails with errno
//   kill    the n-th call of any point kills the process before it is made
//   fill    at the n-th call of any point the disk of the file's folder is filled up for real
//   vanish  at the n-th call of any point the file's folder is renamed to "<folder>.gone"
//   lock    at the n-th call of any point the file's folder is made read-only (mode 0555)
//
// Prints one line: the outcome (an Outcome's name, or "FileError <step> <errno>"), the calls of
// the point (of all points for the last four), and the descriptors the operation left open.
#include "DriverInput.h"
#include "container/Sealing.h"
#include "runtime/FileError.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fiu-control.h>
#include <fiu.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace kolvex;

// Every call of sealing and opening that can fail: libfiu's wrappers, then the driver's own.
const char* const kPoints[] = {
    "posix/io/oc/open",    "posix/io/oc/close",   "posix/io/rw/read",    "posix/io/rw/write",
    "posix/io/sync/fsync", "posix/io/dir/rename", "kolvex/io/unlinkat",  "kolvex/io/linkat",
    "kolvex/io/fchmod",    "kolvex/io/fchown",    "kolvex/io/listxattr", "kolvex/io/getxattr",
    "kolvex/io/fsetxattr", "kolvex/io/stat",      "kolvex/io/fstat",     "kolvex/io/statvfs",
    "kolvex/io/faccessat", "kolvex/io/ioctl",     "kolvex/io/realpath",
};
constexpr const char* kShorten = "posix/io/rw/write/reduce";

struct Plan {
    std::string action;
    std::string point;
    long n = 0;
    std::string folder;
};
Plan plan;
std::map<std::string, long> calls;
long allCalls = 0;
bool acting = false;

// Writes to a new file in the folder until the disk is full.
void fillDisk() {
    const std::string filler = plan.folder + "/filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::abort();
    }
    static char block[65536];
    while (::write(fd, block, sizeof block) > 0) {
    }
    if (errno != ENOSPC) {
        std::abort();
    }
    ::close(fd);
}

void act() {
    acting = true;
    if (plan.action == "kill") {
        std::raise(SIGKILL);
    } else if (plan.action == "fill") {
        fillDisk();
    } else if (plan.action == "vanish") {
        if (::rename(plan.folder.c_str(), (plan.folder + ".gone").c_str()) != 0) {
            std::abort();
        }
    } else if (plan.action == "lock") {
        if (::chmod(plan.folder.c_str(), 0555) != 0) {
            std::abort();
        }
    }
    acting = false;
}

// Called by libfiu at every call of an enabled point; a result of 1 makes that call fail.
int decide(const char* name, int*, void**, unsigned int*) {
    if (acting) {
        return 0;
    }
    const std::string point = name;
    if (point == kShorten) { // asked before the write's own point, so before it is counted
        return plan.action == "short" && calls[plan.point] + 1 == plan.n ? 1 : 0;
    }
    const long call = ++calls[point];
    ++allCalls;
    if (plan.action == "once" || plan.action == "from") {
        return point == plan.point && (call == plan.n || (plan.action == "from" && call > plan.n))
                   ? 1
                   : 0;
    }
    if (plan.action == "short") {
        return point == plan.point && call == plan.n + 1 ? 1 : 0;
    }
    if (allCalls == plan.n) {
        act();
    }
    return 0;
}

void enable(const char* point, int error) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): libfiu takes the errno as its failinfo pointer
    if (fiu_enable_external(point, 1, reinterpret_cast<void*>(std::intptr_t{error}), 0, decide) !=
        0) {
        std::abort();
    }
}

int openDescriptors() {
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr) {
        std::abort();
    }
    int count = 0;
    while (::readdir(fds) != nullptr) {
        ++count;
    }
    ::closedir(fds);
    return count;
}

std::string run(const std::string& operation, const std::string& path) {
    try {
        const Outcome outcome = operation == "seal"
                                    ? sealFile(path, test::kDriverPassword, test::kDriverClock)
                                    : openSealedFile(path, test::kDriverPassword);
        return outcomeName(outcome);
    } catch (const FileError& failure) {
        return "FileError " + std::to_string(static_cast<int>(failure.step())) + " " +
               std::to_string(failure.error());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr,
                     "usage: %s <seal|open> <path> <unnamed|named> <action> <point> <n> "
                     "<errno>\n",
                     argv[0]);
        return 2;
    }
    const std::string operation = argv[1];
    const std::string path = argv[2];
    plan.action = argv[4];
    plan.point = argv[5];
    plan.n = std::strtol(argv[6], nullptr, 10);
    plan.folder = path.substr(0, path.rfind('/'));
    const int error = static_cast<int>(std::strtol(argv[7], nullptr, 10));

    if (fiu_init(0) != 0) {
        return 2;
    }
    const int descriptors = openDescriptors();
    if (std::string(argv[3]) == "named" &&
        // NOLINTNEXTLINE(performance-no-int-to-ptr): libfiu takes the errno as its failinfo pointer
        fiu_enable("kolvex/io/tmpfile", 1, reinterpret_cast<void*>(std::intptr_t{EOPNOTSUPP}), 0) !=
            0) {
        return 2;
    }
    for (const char* point : kPoints) {
        enable(point, point == plan.point ? error : EIO);
    }
    if (plan.action == "short") {
        enable(kShorten, 0);
    }
    const std::string result = run(operation, path);
    for (const char* point : kPoints) {
        fiu_disable(point);
    }
    fiu_disable(kShorten);
    const bool onePoint = plan.action == "once" || plan.action == "from" || plan.action == "short";
    const long counted = onePoint ? calls[plan.point] : allCalls;
    std::printf("%s %ld %d\n", result.c_str(), counted, openDescriptors() - descriptors);
    return 0;
}
