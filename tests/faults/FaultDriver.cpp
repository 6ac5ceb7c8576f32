// Seals or opens one file while its system calls are made to fail, for the fault and crash tests,
// which run it with libfiu's POSIX wrappers preloaded:
//
//   fault_driver <seal|open|tidy|batch-seal|batch-open> <path> <unnamed|named|noexchange> <action>
//                <point> <n> <errno>
//
// batch-seal, batch-open: the file and three beside it ("<path>2", "<path>3", "<path>4") worked
// on side by side, one thread each, as kolvex-cli works on several files.
// tidy: only what the window does when it classifies the path, dealing with what an interrupted
// run left beside the file.
// named: the file system is made to refuse unnamed new files, so a named one is made instead;
// noexchange: it has no exchange of names (EINVAL), so a plain rename replaces the file.
// Actions, counting the calls of every failure point from the start of the operation:
//   none    nothing fails
//   once    the n-th call of the point fails with errno
//   from    the n-th and every later call of the point fail with errno
//   short   the n-th call of the point (writev) writes only half of its first piece, and the
//           call after it fails with errno
//   shortreads  every read returns only part of what it was asked for, as on some FUSE file
//           systems
//   kill    the n-th call of any point kills the process before it is made
//   fill    at the n-th call of any point the disk of the file's folder is filled up for real
//   vanish  at the n-th call of any point the file's folder is renamed to "<folder>.gone"
//   lock    at the n-th call of any point the file's folder is made read-only (mode 0555)
// and, as another program would, with the content of the file named by KOLVEX_OTHER:
//   rewrite   at the n-th call of any point the file is written over in place with that content
//   swap      at the n-th call of any point a new file with that content is renamed over the file
//   swapstuck as swap, and every exchange of names after that call fails (EIO), so that a version
//             that comes out of the exchange cannot be put back
//   truncate  at the n-th call of any point the file is cut to length 0
//   flock     at the n-th call of any point the file is opened and locked (flock), until the end
//   relink    at the n-th call of any point the path, a symbolic link, is made to point at
//             KOLVEX_OTHER instead
//
// Prints one line: the outcome (an Outcome's name, "Tidied", or "FileError <step> <errno>"), each
// leftover found beside the file ("removed <name>" or "kept <name>"), the calls of the point (of
// all points for the others), and the descriptors the operation left open.
#include "DriverInput.h"
#include "container/Leftovers.h"
#include "container/Sealing.h"
#include "files/FileError.h"
#include "files/FolderNames.h"
#include "files/LaterClose.h"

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
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace kolvex;

// Every call of sealing and opening that can fail: libfiu's wrappers, then the driver's own.
const char* const kPoints[] = {
    "kolvex/io/openat",       "posix/io/oc/close",    "posix/io/rw/pread",    "posix/io/rw/writev",
    "posix/io/sync/fsync",    "kolvex/io/readlinkat", "kolvex/io/flock",      "kolvex/io/renameat2",
    "kolvex/io/renameat",     "kolvex/io/unlinkat",   "kolvex/io/linkat",     "kolvex/io/fchmod",
    "kolvex/io/fchown",       "kolvex/io/flistxattr", "kolvex/io/fgetxattr",  "kolvex/io/fsetxattr",
    "kolvex/io/fremovexattr", "kolvex/io/fstat",      "kolvex/io/fstatat",    "kolvex/io/fstatvfs",
    "kolvex/io/faccessat",    "kolvex/io/ioctl",      "kolvex/thread/create", "kolvex/io/fallocate",
    "posix/io/rw/ftruncate",  "kolvex/io/lease",
};
constexpr const char* kShorten = "kolvex/io/writev/short";
constexpr const char* kShortenReads = "posix/io/rw/pread/reduce";

struct Plan {
    std::string action;
    std::string point;
    long n = 0;
    std::string path;
    std::string folder;
    std::string other;
};
Plan plan;
std::map<std::string, long> calls;
long allCalls = 0;
bool acting = false;
bool swapped = false;
int heldLock = -1;
// Sealing reads and writes on threads of its own: one call is decided at a time. Recursive,
// because what act() does runs through decide() again.
std::recursive_mutex deciding;

std::string otherContent() {
    std::string content;
    const int fd = ::open(plan.other.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::abort();
    }
    char chunk[65536];
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) {
        content.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

// Another program's open for writing, which waits while the operation holds its lease: tried
// without waiting, which breaks the lease, and then made by a child, which waits for the
// operation to let it go. The child is waited for then, or at the end of the run.
pid_t waiting = -1;

void waitForTheOtherProgram() {
    int waited = 0;
    if (waiting > 0 && (::waitpid(waiting, &waited, 0) != waiting || waited != 0)) {
        std::abort();
    }
    waiting = -1;
}

template <typename Write> void asAnotherProgram(const Write& write) {
    if (write(O_NONBLOCK)) {
        return;
    }
    if (errno != EWOULDBLOCK) {
        std::abort();
    }
    waiting = ::fork();
    if (waiting == 0) {
        ::_exit(write(0) ? 0 : 1);
    }
}

void writeTo(const std::string& path, int flags) {
    const std::string content = otherContent();
    asAnotherProgram([&](int wait) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags | wait, 0644);
        if (fd < 0) {
            return false;
        }
        if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
            ::close(fd) != 0) {
            std::abort();
        }
        return true;
    });
}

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
    } else if (plan.action == "rewrite") {
        writeTo(plan.path, O_TRUNC);
    } else if (plan.action == "swap" || plan.action == "swapstuck") {
        const std::string incoming = plan.folder + "/.incoming";
        writeTo(incoming, O_CREAT | O_EXCL);
        if (::rename(incoming.c_str(), plan.path.c_str()) != 0) {
            std::abort();
        }
        swapped = true;
    } else if (plan.action == "truncate") {
        asAnotherProgram([](int wait) {
            const int fd = ::open(plan.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | wait);
            return fd >= 0 && ::close(fd) == 0;
        });
    } else if (plan.action == "flock") {
        // Refused while the operation holds its own lock; kept for the rest of the run.
        heldLock = ::open(plan.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (heldLock < 0) {
            std::abort();
        }
        ::flock(heldLock, LOCK_EX | LOCK_NB);
    } else if (plan.action == "relink") {
        const std::string incoming = plan.folder + "/.incoming";
        if (::symlink(plan.other.c_str(), incoming.c_str()) != 0 ||
            ::rename(incoming.c_str(), plan.path.c_str()) != 0) {
            std::abort();
        }
    }
    acting = false;
}

// Called by libfiu at every call of an enabled point; a result of 1 makes that call fail.
int decide(const char* name, int*, void**, unsigned int*) {
    const std::lock_guard lock(deciding);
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
    if (plan.action == "swapstuck" && swapped && point == "kolvex/io/renameat2") {
        return 1;
    }
    if (allCalls == plan.n) {
        act();
    }
    return 0;
}

void enable(const char* point, int error) {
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

std::string leftoversFound;

void found(const Leftover& leftover) {
    leftoversFound += (leftover.fate == Leftover::Fate::Removed ? " removed " : " kept ") +
                      leftover.path.substr(leftover.path.rfind('/') + 1);
}

// A batch: the file and three beside it ("<path>2" ...), worked on side by side, each on a thread
// of its own, as kolvex-cli works on several files; the first outcome that is not Done, or Done.
std::string runBatch(const std::string& operation, const std::string& path) {
    std::vector<std::string> outcomes(4);
    std::vector<std::thread> threads;
    FolderNames listed;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        threads.emplace_back([&, i] {
            const std::string file = i == 0 ? path : path + std::to_string(i + 1);
            Progress progress;
            progress.listed = &listed;
            const Outcome outcome =
                operation == "seal"
                    ? sealFile(file, test::kDriverPassword, test::kDriverClock, progress, 1)
                    : openSealedFile(file, test::kDriverPassword, progress, 1);
            outcomes[i] = outcomeName(outcome);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& outcome : outcomes) {
        if (outcome != "Done") {
            return outcome;
        }
    }
    return "Done";
}

std::string run(const std::string& operation, const std::string& path) {
    Progress progress;
    progress.leftover = found;
    if (operation.starts_with("batch-")) {
        return runBatch(operation.substr(6), path);
    }
    try {
        if (operation == "tidy") {
            for (const Leftover& leftover : tidyLeftovers(path)) {
                found(leftover);
            }
            return "Tidied";
        }
        const Outcome outcome =
            operation == "seal"
                ? sealFile(path, test::kDriverPassword, test::kDriverClock, progress)
                : openSealedFile(path, test::kDriverPassword, progress);
        return outcomeName(outcome);
    } catch (const FileError& failure) {
        return std::string("FileError ") + stepName(failure.step()) + " " +
               std::to_string(failure.error()) + (failure.leftBehind().empty() ? "" : " left");
    }
}

} // namespace

// Called by the fcntl in MissedCalls.cpp once the operation has let go of its lease.
void leaseLetGo() {
    waitForTheOtherProgram();
}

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
    plan.path = path;
    plan.folder = path.substr(0, path.rfind('/'));
    if (const char* other = std::getenv("KOLVEX_OTHER")) {
        plan.other = other;
    }
    const int error = static_cast<int>(std::strtol(argv[7], nullptr, 10));

    if (fiu_init(0) != 0) {
        return 2;
    }
    const int descriptors = openDescriptors();
    const std::string fileSystem = argv[3];
    if (fileSystem == "named" &&
        fiu_enable("kolvex/io/tmpfile", 1, reinterpret_cast<void*>(std::intptr_t{EOPNOTSUPP}), 0) !=
            0) {
        return 2;
    }
    if (fileSystem == "noexchange" &&
        fiu_enable("kolvex/io/exchange", 1, reinterpret_cast<void*>(std::intptr_t{EINVAL}), 0) !=
            0) {
        return 2;
    }
    for (const char* point : kPoints) {
        enable(point, point == plan.point ? error : EIO);
    }
    if (plan.action == "short") {
        enable(kShorten, 0);
    }
    if (plan.action == "shortreads" && fiu_enable(kShortenReads, 1, nullptr, 0) != 0) {
        return 2;
    }
    const std::string result = run(operation, path);
    finishClosing();          // the former file's close, which the operation leaves to a thread
    waitForTheOtherProgram(); // let go of by the close, without a release
    for (const char* point : kPoints) {
        fiu_disable(point);
    }
    fiu_disable(kShorten);
    fiu_disable(kShortenReads);
    if (heldLock >= 0) {
        ::close(heldLock);
    }
    const bool onePoint = plan.action == "once" || plan.action == "from" || plan.action == "short";
    const long counted = onePoint ? calls[plan.point] : allCalls;
    std::printf("%s%s %ld %d\n", result.c_str(), leftoversFound.c_str(), counted,
                openDescriptors() - descriptors);
    return 0;
}
