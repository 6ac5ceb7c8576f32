#include "files/FormerFile.h"

#include "files/FileChanged.h"
#include "files/FileError.h"
#include "files/FileStamp.h"
#include "files/FollowedPath.h"
#include "files/KernelFiles.h"
#include "files/LaterClose.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kolvex {
namespace {

using Step = FileError::Step;
using Check = SafeReplacement::Check;

// What the kernel sends when another program breaks the lease: one whose default is to be
// ignored, and which nothing here handles; the lease is asked about instead.
constexpr int kLeaseSignal = SIGURG;

bool deniesWriting(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// The flags cannot be read there: no such flags on the file system, or a folder that could only
// be opened as a path (EBADF).
bool noFlags(int error) {
    return error == ENOTTY || error == EOPNOTSUPP || error == EINVAL || error == EBADF;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

FormerFile::FormerFile(std::string path) : path_(std::move(path)) {
    FollowedPath found = followPath(path_);
    folder_.reset(found.folder);
    name_ = std::move(found.name);
    file_.reset(found.file);
    if (::fstat(file_.get(), &status_) != 0) {
        throw FileError(Step::Status, path_, errno);
    }
    if (!S_ISREG(status_.st_mode)) {
        throw FileError(Step::Open, path_, S_ISDIR(status_.st_mode) ? EISDIR : EINVAL);
    }
    if (::flock(file_.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            throw FileError(Step::Lock, path_, errno);
        }
        busy_ = true;
    }
}

FormerFile::~FormerFile() {
    if (nameGone_ && file_.open()) {
        closeLater(file_.release());
    }
}

InputFile FormerFile::content() const {
    return InputFile(file_.get(), static_cast<std::uint64_t>(status_.st_size), path_);
}

bool FormerFile::onDisk() const {
    return !madeByKernel(file_.get());
}

// Whether the file's or the folder's flags keep it from being replaced: immutable, or
// append-only, which also keeps a new file in it from being removed again.
bool FormerFile::flagsForbid(int fd) const {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        if (noFlags(errno)) {
            return false;
        }
        throw FileError(Step::Status, path_, errno);
    }
    return (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

// Whether another descriptor has the file open for writing: a read lease is granted only while
// none has, and held from here on. Where the file system refuses leases (NFS, FUSE, some overlay
// mounts) or the user may not take one, the processes that can be seen under /proc tell.
bool FormerFile::othersWrite() {
    if (::fcntl(file_.get(), F_SETSIG, kLeaseSignal) == 0 &&
        ::fcntl(file_.get(), F_SETLEASE, F_RDLCK) == 0) {
        leased_ = true;
        return false;
    }
    const int error = errno;
    writers_ = writersOf(status_.st_dev, status_.st_ino);
    return error == EAGAIN || !writers_.empty();
}

// A lease another program has broken, by opening the file for writing or cutting it, gives the
// work up; that program waits until the lease is let go, which is done at once.
void FormerFile::requireLease() {
    if (!leased_) {
        return;
    }
    const int held = ::fcntl(file_.get(), F_GETLEASE);
    if (held == F_RDLCK) {
        return;
    }
    const int error = errno;
    releaseLease();
    if (held < 0) {
        throw FileError(Step::Status, path_, error);
    }
    throw FileChanged(path_);
}

void FormerFile::releaseLease() {
    if (leased_) {
        leased_ = false;
        (void)::fcntl(file_.get(), F_SETLEASE, F_UNLCK);
    }
}

Check FormerFile::check(std::uint64_t newSize) {
    if (busy_) {
        return Check::Busy;
    }
    if (othersWrite()) {
        return Check::OpenForWriting;
    }
    if (::faccessat(file_.get(), "", W_OK, AT_EMPTY_PATH | AT_EACCESS) != 0 ||
        ::faccessat(folder_.get(), "", W_OK | X_OK, AT_EMPTY_PATH | AT_EACCESS) != 0) {
        if (deniesWriting(errno)) {
            return Check::NotWritable;
        }
        throw FileError(Step::Status, path_, errno);
    }
    // The write check above does not see these flags.
    if (flagsForbid(file_.get()) || flagsForbid(folder_.get())) {
        return Check::NotWritable;
    }
    if (status_.st_nlink > 1) {
        return Check::HardLinked;
    }
    struct stat folder {};
    if (::fstat(folder_.get(), &folder) != 0) {
        throw FileError(Step::Status, path_, errno);
    }
    const uid_t user = ::geteuid();
    if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && user != folder.st_uid &&
        user != status_.st_uid) {
        return Check::ProtectedFolder;
    }
    struct statvfs space {};
    if (::fstatvfs(folder_.get(), &space) != 0) {
        throw FileError(Step::Status, path_, errno);
    }
    // A file system that gives no figures (some network and FUSE ones) is left to the writes.
    if (space.f_blocks == 0) {
        return Check::Ok;
    }
    // Root may use the blocks kept back for it.
    const std::uint64_t blocks = user == 0 ? space.f_bfree : space.f_bavail;
    const std::uint64_t available = blocks * space.f_frsize;
    if (newSize > available || available - newSize < space.f_frsize) {
        return Check::NoSpace;
    }
    return Check::Ok;
}

void FormerFile::requireUnchanged() const {
    struct stat now {};
    if (::fstat(file_.get(), &now) != 0) {
        throw FileError(Step::Status, path_, errno);
    }
    if (FileStamp::of(now) != FileStamp::of(status_) || now.st_nlink != status_.st_nlink ||
        !sameTime(now.st_ctim, status_.st_ctim)) {
        throw FileChanged(path_);
    }
    struct stat named {};
    if (::fstatat(folder_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            throw FileChanged(path_);
        }
        throw FileError(Step::Status, path_, errno);
    }
    if (named.st_dev != status_.st_dev || named.st_ino != status_.st_ino) {
        throw FileChanged(path_);
    }
}

std::optional<HiddenFiles> FormerFile::hiddenFiles(FolderNames* listed) const {
    if (busy_) {
        return std::nullopt;
    }
    return HiddenFiles(folder_.get(), name_, status_.st_uid, listed);
}

} // namespace kolvex
