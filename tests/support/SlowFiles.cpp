// Preloaded into a process (LD_PRELOAD), makes the files under one folder behave like a file
// system that does not answer: every stat, open and read of a path under KOLVEX_SLOW_FOLDER, and
// every read through a descriptor opened there, waits for as long as the file named by
// KOLVEX_SLOW_GATE exists. Tests and a person driving the program from outside remove the gate
// to let the calls through, as a network share that comes back. The calls of the process's main
// thread (a window's) that find the gate standing are counted, for the tests to see that the
// window never waits for such a file system.
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int kTrackedDescriptors = 4096;
std::atomic<bool> slowDescriptor[kTrackedDescriptors];
std::atomic<int> mainThreadCalls{0};

bool onMainThread() {
    return syscall(SYS_gettid) == getpid();
}

bool underSlowFolder(const char* path) {
    const char* folder = std::getenv("KOLVEX_SLOW_FOLDER");
    if (folder == nullptr || *folder == '\0' || path == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(folder);
    return std::strncmp(path, folder, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

bool slow(int fd) {
    return fd >= 0 && fd < kTrackedDescriptors && slowDescriptor[fd].load();
}

void track(int fd, bool isSlow) {
    if (fd >= 0 && fd < kTrackedDescriptors) {
        slowDescriptor[fd] = isSlow;
    }
}

// Waits while the gate stands, looked at by a raw system call so as not to wait on itself.
void waitAtGate() {
    const int saved = errno;
    const char* gate = std::getenv("KOLVEX_SLOW_GATE");
    bool counted = false;
    while (gate != nullptr && syscall(SYS_faccessat, AT_FDCWD, gate, F_OK) == 0) {
        if (!counted && onMainThread()) {
            ++mainThreadCalls;
            counted = true;
        }
        usleep(10000);
    }
    errno = saved;
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// A call on a path: waits first when the path is under the slow folder.
template <typename Call> auto onPath(const char* path, Call call) {
    if (underSlowFolder(path)) {
        waitAtGate();
    }
    return call();
}

// An open: waits first likewise, and marks the descriptor it gives as slow or not.
template <typename Call> int opening(const char* path, Call call) {
    const int fd = onPath(path, call);
    track(fd, underSlowFolder(path));
    return fd;
}

// A call on a descriptor: waits first when it was opened under the slow folder.
template <typename Call> auto onDescriptor(int fd, Call call) {
    if (slow(fd)) {
        waitAtGate();
    }
    return call();
}

mode_t modeOf(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" {

int kolvexSlowCallsOnMainThread() {
    return mainThreadCalls.load();
}

int stat(const char* path, struct stat* status) {
    return onPath(path,
                  [&] { return next<int (*)(const char*, struct stat*)>("stat")(path, status); });
}

int lstat(const char* path, struct stat* status) {
    return onPath(path,
                  [&] { return next<int (*)(const char*, struct stat*)>("lstat")(path, status); });
}

int fstatat(int dirfd, const char* path, struct stat* status, int flags) {
    return onPath(path, [&] {
        return next<int (*)(int, const char*, struct stat*, int)>("fstatat")(dirfd, path, status,
                                                                             flags);
    });
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* status) {
    return onPath(path, [&] {
        return next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx")(
            dirfd, path, flags, mask, status);
    });
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return opening(path,
                   [&] { return next<int (*)(const char*, int, ...)>("open")(path, flags, mode); });
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return opening(
        path, [&] { return next<int (*)(const char*, int, ...)>("open64")(path, flags, mode); });
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return opening(path, [&] {
        return next<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
    });
}

int close(int fd) {
    track(fd, false);
    return next<int (*)(int)>("close")(fd);
}

int dup(int fd) {
    const int copy = next<int (*)(int)>("dup")(fd);
    track(copy, slow(fd));
    return copy;
}

int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int result = next<int (*)(int, int, void*)>("fcntl")(fd, command, argument);
    if (command == F_DUPFD || command == F_DUPFD_CLOEXEC) {
        track(result, slow(fd));
    }
    return result;
}

ssize_t read(int fd, void* buffer, size_t count) {
    return onDescriptor(
        fd, [&] { return next<ssize_t (*)(int, void*, size_t)>("read")(fd, buffer, count); });
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    return onDescriptor(fd, [&] {
        return next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, buffer, count, offset);
    });
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    return onDescriptor(fd, [&] {
        return next<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, buffer, count, offset);
    });
}

int fstat(int fd, struct stat* status) {
    return onDescriptor(fd, [&] { return next<int (*)(int, struct stat*)>("fstat")(fd, status); });
}

} // extern "C"
