// The system calls of sealing and opening that libfiu's POSIX wrappers do not see, made to fail
// through failure points of their own ("kolvex/io/<call>"). Defined in the driver program, these
// take the place of the C library's functions for the core linked into it; each fails with the
// errno given as the point's failure information, or goes on to the next definition.
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <fiu.h>
#include <pthread.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

bool failing(const char* point) {
    if (fiu_fail(point) == 0) {
        return false;
    }
    errno = static_cast<int>(reinterpret_cast<std::intptr_t>(fiu_failinfo()));
    return true;
}

template <typename Function> Function next(const char* name) {
    void* found = ::dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        std::abort();
    }
    return reinterpret_cast<Function>(found);
}

} // namespace

// Told once the operation has let go of its lease; the fault driver's own, where another program
// waits on it, takes the place of this one.
__attribute__((weak)) void leaseLetGo() {}

// Calls the next definition of the function this macro stands in.
#define KOLVEX_NEXT(name, ...)                                                                     \
    do {                                                                                           \
        static const auto real = next<decltype(&::name)>(#name);                                   \
        return real(__VA_ARGS__);                                                                  \
    } while (false)

extern "C" {

// The unnamed new file has a point of its own beside every other openat's, so that a test can
// refuse it and have the named one made.
int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (((flags & O_TMPFILE) == O_TMPFILE && failing("kolvex/io/tmpfile")) ||
        failing("kolvex/io/openat")) {
        return -1;
    }
    KOLVEX_NEXT(openat, folder, path, flags, mode);
}

// A write cut short in the middle of its first piece, as a full disk or a signal leaves one:
// libfiu's own shortening of writev drops whole pieces, and sometimes none.
ssize_t writev(int fd, const struct iovec* pieces, int count) {
    if (count > 0 && pieces[0].iov_len > 1 && fiu_fail("kolvex/io/writev/short") != 0) {
        const iovec half{pieces[0].iov_base, pieces[0].iov_len / 2};
        KOLVEX_NEXT(writev, fd, &half, 1);
    }
    KOLVEX_NEXT(writev, fd, pieces, count);
}

ssize_t readlinkat(int folder, const char* path, char* target, size_t size) noexcept {
    if (failing("kolvex/io/readlinkat")) {
        return -1;
    }
    KOLVEX_NEXT(readlinkat, folder, path, target, size);
}

int flock(int fd, int operation) noexcept {
    if (failing("kolvex/io/flock")) {
        return -1;
    }
    KOLVEX_NEXT(flock, fd, operation);
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept {
    if (failing("kolvex/io/linkat")) {
        return -1;
    }
    KOLVEX_NEXT(linkat, fromFolder, from, toFolder, to, flags);
}

// The exchange has a point of its own too, so that a test can take it away as file systems
// without it do (EINVAL).
int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
              unsigned int flags) noexcept {
    if (failing("kolvex/io/renameat2") ||
        ((flags & RENAME_EXCHANGE) != 0 && failing("kolvex/io/exchange"))) {
        return -1;
    }
    KOLVEX_NEXT(renameat2, fromFolder, from, toFolder, to, flags);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    if (failing("kolvex/io/renameat")) {
        return -1;
    }
    KOLVEX_NEXT(renameat, fromFolder, from, toFolder, to);
}

int unlinkat(int folder, const char* path, int flags) noexcept {
    if (failing("kolvex/io/unlinkat")) {
        return -1;
    }
    KOLVEX_NEXT(unlinkat, folder, path, flags);
}

// The lease's calls alone: the rest of fcntl (duplicating a descriptor) goes through as it is.
int fcntl(int fd, int command, ...) {
    va_list args;
    va_start(args, command);
    const long argument = va_arg(args, long);
    va_end(args);
    if ((command == F_SETLEASE || command == F_GETLEASE || command == F_SETSIG) &&
        failing("kolvex/io/lease")) {
        return -1;
    }
    static const auto real = next<decltype(&::fcntl)>("fcntl");
    const int result = real(fd, command, argument);
    if (command == F_SETLEASE && argument == F_UNLCK) {
        const int error = errno;
        leaseLetGo();
        errno = error;
    }
    return result;
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    if (failing("kolvex/io/fallocate")) {
        return -1;
    }
    KOLVEX_NEXT(fallocate, fd, mode, offset, length);
}

int fchmod(int fd, mode_t mode) noexcept {
    if (failing("kolvex/io/fchmod")) {
        return -1;
    }
    KOLVEX_NEXT(fchmod, fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) noexcept {
    if (failing("kolvex/io/fchown")) {
        return -1;
    }
    KOLVEX_NEXT(fchown, fd, owner, group);
}

ssize_t flistxattr(int fd, char* names, size_t size) noexcept {
    if (failing("kolvex/io/flistxattr")) {
        return -1;
    }
    KOLVEX_NEXT(flistxattr, fd, names, size);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) noexcept {
    if (failing("kolvex/io/fgetxattr")) {
        return -1;
    }
    KOLVEX_NEXT(fgetxattr, fd, name, value, size);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) noexcept {
    if (failing("kolvex/io/fsetxattr")) {
        return -1;
    }
    KOLVEX_NEXT(fsetxattr, fd, name, value, size, flags);
}

int fremovexattr(int fd, const char* name) noexcept {
    if (failing("kolvex/io/fremovexattr")) {
        return -1;
    }
    KOLVEX_NEXT(fremovexattr, fd, name);
}

int fstat(int fd, struct stat* status) noexcept {
    if (failing("kolvex/io/fstat")) {
        return -1;
    }
    KOLVEX_NEXT(fstat, fd, status);
}

int fstatat(int folder, const char* path, struct stat* status, int flags) noexcept {
    if (failing("kolvex/io/fstatat")) {
        return -1;
    }
    KOLVEX_NEXT(fstatat, folder, path, status, flags);
}

// Also the figures of a file system that gives none (some network and FUSE ones): all zero.
int fstatvfs(int fd, struct statvfs* space) noexcept {
    if (failing("kolvex/io/fstatvfs")) {
        return -1;
    }
    if (fiu_fail("kolvex/io/fstatvfs/none") != 0) {
        *space = {};
        return 0;
    }
    KOLVEX_NEXT(fstatvfs, fd, space);
}

int faccessat(int folder, const char* path, int mode, int flags) noexcept {
    if (failing("kolvex/io/faccessat")) {
        return -1;
    }
    KOLVEX_NEXT(faccessat, folder, path, mode, flags);
}

int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (failing("kolvex/io/ioctl")) {
        return -1;
    }
    KOLVEX_NEXT(ioctl, fd, request, argument);
}

// Threads that cannot be started, as under a low process limit: the error is the result.
int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                   void* argument) noexcept {
    if (failing("kolvex/thread/create")) {
        return errno;
    }
    KOLVEX_NEXT(pthread_create, thread, attributes, body, argument);
}

} // extern "C"
