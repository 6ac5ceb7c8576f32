#include "files/SafeReplacement.h"

#include "files/FileChanged.h"
#include "files/FileError.h"
#include "files/FileStamp.h"
#include "files/FollowedPath.h"
#include "files/FormerAccess.h"
#include "files/FullIo.h"
#include "files/HiddenFiles.h"
#include "files/HiddenName.h"
#include "files/KernelFiles.h"
#include "files/LaterClose.h"
#include "runtime/Wipe.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace kolvex {
namespace {

using Step = FileError::Step;

// Large enough that a file is written in few system calls, small enough not to matter in memory.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// Pieces at least this large are written without the buffer.
constexpr std::size_t kDirectWrite = std::size_t{1} << 15;

// How much is written before the kernel is asked to start writing it back, so that the final
// sync waits for a tail instead of the whole file.
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

// How far ahead of the writing room is reserved: large enough for the file system to lay the file
// out in few pieces, small enough that the reserving never holds up the first write, nor takes
// much memory ahead where the file system keeps files in memory.
constexpr std::uint64_t kReserveStep = std::uint64_t{64} << 20;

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

class SafeReplacement::Impl {
public:
    explicit Impl(const std::string& path);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    InputFile content() const;
    bool onDisk() const { return !madeByKernel(fileFd_); }
    Check check(std::uint64_t newSize);
    const std::vector<FileWriter>& writers() const { return writers_; }
    void reserve(std::uint64_t size) { reserved_ = size; }
    void write(std::span<const std::string_view> pieces);
    Committed commit(const std::atomic<bool>* stop);
    void discard();
    std::optional<HiddenFiles> hiddenFiles(FolderNames* listed) const;
    std::string shown(const std::string& name) const;

private:
    void resolve();
    bool flagsForbid(int fd) const;
    bool othersWrite();
    void requireLease();
    void releaseLease();
    void create();
    void flush();
    void reserveFor(std::uint64_t end);
    void startWriteback(std::size_t written);
    void closeWritten();
    void linkIn();
    void requireUnchanged() const;
    void replace();
    void removeFormer();
    bool syncFolder() const;
    void drop() noexcept;
    void abandon(FileError& failure) noexcept;
    void requireUnfinished() const;

    std::string path_; // as the caller gave it, for every error
    // The file's folder and its name there, found once; every later step goes through them.
    int folderFd_ = -1;
    std::string name_;
    int fileFd_ = -1; // the file that is read and replaced, locked
    struct stat former_ {};
    bool busy_ = false;
    bool leased_ = false;
    std::vector<FileWriter> writers_;
    std::optional<FormerAccess> access_;

    std::string buffer_;
    bool bufferMade_ = false;
    int fd_ = -1;                   // the new file
    std::uint64_t written_ = 0;     // bytes in the new file
    std::uint64_t writtenBack_ = 0; // of them, asked to be written back
    std::uint64_t reserved_ = 0;    // room asked for
    std::uint64_t reservedTo_ = 0;  // of it, reserved so far
    std::string hidden_;            // the new file's name in the folder, once it has one
    std::string swapped_; // the former file's name after the exchange, until it is removed
    std::string leftBehind_;
    int leftBehindError_ = 0;
    bool finished_ = false;
    bool formerGone_ = false; // the file that was read has no name any more
};

SafeReplacement::Impl::Impl(const std::string& path) : path_(path) {
    try {
        resolve();
    } catch (...) {
        if (fileFd_ >= 0) {
            ::close(fileFd_);
        }
        if (folderFd_ >= 0) {
            ::close(folderFd_);
        }
        throw;
    }
}

void SafeReplacement::Impl::resolve() {
    FollowedPath found = followPath(path_);
    folderFd_ = found.folder;
    name_ = std::move(found.name);
    fileFd_ = found.file;
    if (::fstat(fileFd_, &former_) != 0) {
        throw FileError(Step::Status, path_, errno);
    }
    if (!S_ISREG(former_.st_mode)) {
        throw FileError(Step::Open, path_, S_ISDIR(former_.st_mode) ? EISDIR : EINVAL);
    }
    access_.emplace(fileFd_, former_, path_);
    if (::flock(fileFd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            throw FileError(Step::Lock, path_, errno);
        }
        busy_ = true;
    }
}

SafeReplacement::Impl::~Impl() {
    drop();
    wipe(buffer_);
    // And the lock with it, only now that the new file has its place. The former file's last
    // close, once it has no name, gives its blocks back: no one need wait for that.
    if (fileFd_ >= 0 && formerGone_) {
        closeLater(fileFd_);
    } else if (fileFd_ >= 0) {
        ::close(fileFd_);
    }
    if (folderFd_ >= 0) {
        ::close(folderFd_);
    }
}

InputFile SafeReplacement::Impl::content() const {
    return InputFile(fileFd_, static_cast<std::uint64_t>(former_.st_size), path_);
}

// Whether the file's or the folder's flags keep it from being replaced: immutable, or
// append-only, which also keeps a new file in it from being removed again.
bool SafeReplacement::Impl::flagsForbid(int fd) const {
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
bool SafeReplacement::Impl::othersWrite() {
    if (::fcntl(fileFd_, F_SETSIG, kLeaseSignal) == 0 &&
        ::fcntl(fileFd_, F_SETLEASE, F_RDLCK) == 0) {
        leased_ = true;
        return false;
    }
    const int error = errno;
    writers_ = writersOf(former_.st_dev, former_.st_ino);
    return error == EAGAIN || !writers_.empty();
}

// A lease another program has broken, by opening the file for writing or cutting it, gives the
// work up; that program waits until the lease is let go, which is done at once.
void SafeReplacement::Impl::requireLease() {
    if (!leased_) {
        return;
    }
    const int held = ::fcntl(fileFd_, F_GETLEASE);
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

// Let go before the rename, so that nothing waits on it; the close would let it go too.
void SafeReplacement::Impl::releaseLease() {
    if (leased_) {
        leased_ = false;
        (void)::fcntl(fileFd_, F_SETLEASE, F_UNLCK);
    }
}

SafeReplacement::Check SafeReplacement::Impl::check(std::uint64_t newSize) {
    if (busy_) {
        return Check::Busy;
    }
    if (othersWrite()) {
        return Check::OpenForWriting;
    }
    if (::faccessat(fileFd_, "", W_OK, AT_EMPTY_PATH | AT_EACCESS) != 0 ||
        ::faccessat(folderFd_, "", W_OK | X_OK, AT_EMPTY_PATH | AT_EACCESS) != 0) {
        if (deniesWriting(errno)) {
            return Check::NotWritable;
        }
        throw FileError(Step::Status, path_, errno);
    }
    // The write check above does not see these flags.
    if (flagsForbid(fileFd_) || flagsForbid(folderFd_)) {
        return Check::NotWritable;
    }
    if (former_.st_nlink > 1) {
        return Check::HardLinked;
    }
    struct stat folder {};
    if (::fstat(folderFd_, &folder) != 0) {
        throw FileError(Step::Status, path_, errno);
    }
    const uid_t user = ::geteuid();
    if ((folder.st_mode & S_ISVTX) != 0 && user != 0 && user != folder.st_uid &&
        user != former_.st_uid) {
        return Check::ProtectedFolder;
    }
    struct statvfs space {};
    if (::fstatvfs(folderFd_, &space) != 0) {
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

void SafeReplacement::Impl::write(std::span<const std::string_view> pieces) {
    requireUnfinished();
    std::size_t size = 0;
    for (const std::string_view piece : pieces) {
        size += piece.size();
    }
    // Large pieces go to the file straight from the caller's memory when nothing waits before
    // them: no copy, and the caller can lay them out as the kernel copies fastest.
    if (buffer_.empty() && size >= kDirectWrite) {
        try {
            if (fd_ < 0) {
                create();
            }
            reserveFor(written_ + size);
            writeFully(fd_, pieces, path_);
            startWriteback(size);
        } catch (FileError& failure) {
            abandon(failure);
            throw;
        }
        return;
    }
    // Made once, no larger than the content is expected to be: the whole buffer is wiped when
    // it is released, which would cost a small file more than its writing.
    if (!bufferMade_) {
        buffer_.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(kBufferSize, std::max<std::uint64_t>(reserved_, size))));
        bufferMade_ = true;
    }
    // Filled to its capacity and never beyond, so the buffer is never moved and left unwiped.
    for (std::string_view bytes : pieces) {
        while (!bytes.empty()) {
            const std::size_t take = std::min(buffer_.capacity() - buffer_.size(), bytes.size());
            buffer_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (buffer_.size() == buffer_.capacity()) {
                try {
                    flush();
                } catch (FileError& failure) {
                    abandon(failure);
                    throw;
                }
            }
        }
    }
}

SafeReplacement::Committed SafeReplacement::Impl::commit(const std::atomic<bool>* stop) {
    requireUnfinished();
    finished_ = true;
    try {
        flush();
        // Room reserved and not taken stays the file's until it is cut at its end.
        if (reservedTo_ > written_ && ::ftruncate(fd_, static_cast<off_t>(written_)) != 0) {
            throw FileError(Step::Write, path_, errno);
        }
        // Before the sync, which then makes the owner and the attributes durable with the content.
        access_->giveOwnership(fd_);
        if (::fsync(fd_) != 0) {
            throw FileError(Step::Sync, path_, errno);
        }
        if (stop != nullptr && stop->load()) {
            discard();
            return Committed::Withdrawn;
        }
        closeWritten();
        requireLease();
        releaseLease();
        requireUnchanged();
        linkIn();
        replace();
    } catch (FileError& failure) {
        abandon(failure);
        throw;
    }
    wipe(buffer_);
    // At once: until it is gone, a crash would leave the former content under the hidden name.
    if (!swapped_.empty()) {
        removeFormer();
    }
    const bool accessKept = access_->giveAccess(fd_);
    // The new file's own sync again only for bits given after the rename that its making did
    // not give, which its first sync could not cover; the close of a descriptor that only reads
    // tells nothing of them.
    const bool durable = (!access_->givesAccess() || ::fsync(fd_) == 0) && syncFolder();
    ::close(fd_);
    fd_ = -1;
    if (!leftBehind_.empty()) {
        FileError failure(Step::RemoveFormer, path_, leftBehindError_);
        failure.setLeftBehind(leftBehind_);
        throw failure;
    }
    if (!accessKept) {
        return Committed::AccessNotKept;
    }
    return durable ? Committed::Durable : Committed::NotDurable;
}

// Closes the descriptor the new content was written through, which some network and FUSE file
// systems store only then, and checks that all of it is there; the new file stays held through a
// descriptor that only reads, for what is given after the rename.
void SafeReplacement::Impl::closeWritten() {
    int reader = -1;
    if (hidden_.empty()) {
        // Unnamed: a second descriptor only through the process's own view of its descriptors.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
        if (reader < 0 && errno != ENOENT) {
            throw FileError(Step::Close, path_, errno);
        }
        if (reader < 0) {
            linkIn(); // no such view: named now, and opened by that name
        }
    }
    if (reader < 0) {
        reader = ::openat(folderFd_, hidden_.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (reader < 0) {
            throw FileError(Step::Close, path_, errno);
        }
    }
    struct stat written {};
    struct stat held {};
    int differs = 0; // why the second descriptor may not be the new file's
    if (::fstat(fd_, &written) != 0 || ::fstat(reader, &held) != 0) {
        differs = errno;
    } else if (written.st_dev != held.st_dev || written.st_ino != held.st_ino) {
        differs = ESTALE; // another file took the hidden name meanwhile
    }
    const int writer = fd_;
    fd_ = reader; // from here on the new file is held for reading only
    if (differs != 0) {
        ::close(writer);
        throw FileError(Step::Status, path_, differs);
    }
    if (::close(writer) != 0) {
        throw FileError(Step::Close, path_, errno);
    }
    struct stat stored {};
    if (::fstat(fd_, &stored) != 0) {
        throw FileError(Step::Status, path_, errno);
    }
    if (static_cast<std::uint64_t>(stored.st_size) != written_) {
        throw FileError(Step::Close, path_, EIO);
    }
}

void SafeReplacement::Impl::create() {
    fd_ = ::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            throw FileError(Step::Create, path_, errno);
        }
        // The file system cannot make unnamed files: a named one, made only if the name is free.
        hidden_ = claimHiddenName(name_, Step::Create, path_, [this](const std::string& name) {
            fd_ = ::openat(folderFd_, name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            return fd_ >= 0;
        });
    }
    // Made 0600, but a folder's default ACL would give it access of its own.
    FormerAccess::dropInherited(fd_, path_);
    // A file system that keeps files in memory has nothing to lay out: reserving would only
    // clear pages that the writing fills anyway.
    struct statfs system {};
    if (::fstatfs(fd_, &system) == 0 && system.f_type == TMPFS_MAGIC) {
        reserved_ = 0;
    }
}

void SafeReplacement::Impl::flush() {
    if (fd_ < 0) {
        create();
    }
    const std::string_view pending = buffer_;
    reserveFor(written_ + pending.size());
    writeFully(fd_, {&pending, 1}, path_);
    startWriteback(buffer_.size());
    buffer_.clear();
}

// Reserves the room asked for a step ahead of end, where the file will end after the next write.
void SafeReplacement::Impl::reserveFor(std::uint64_t end) {
    if (end <= reservedTo_ || reservedTo_ >= reserved_) {
        return;
    }
    const std::uint64_t to = std::min(reserved_, std::max(end, reservedTo_ + kReserveStep));
    // Beyond the end, so that the file grows only as it is written. Where the file system
    // cannot, or is short of space, the writes go on as they would without.
    (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reservedTo_),
                      static_cast<off_t>(to - reservedTo_));
    reservedTo_ = to;
}

void SafeReplacement::Impl::startWriteback(std::size_t written) {
    written_ += written;
    if (written_ - writtenBack_ >= kWritebackStep) {
        requireLease(); // a program kept waiting on the lease waits a step at most
        // Only a hint: the sync before the rename still decides, so a failure here is ignored.
        (void)::sync_file_range(fd_, static_cast<off_t>(writtenBack_),
                                static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
        writtenBack_ = written_;
    }
}

void SafeReplacement::Impl::linkIn() {
    if (!hidden_.empty()) {
        return; // made with a name already
    }
    // An unnamed file is reachable only through its descriptor, so it is linked in before close;
    // through /proc where linking the descriptor itself needs a privilege.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    hidden_ = claimHiddenName(name_, Step::Link, path_, [this, &self](const std::string& name) {
        if (::linkat(fd_, "", folderFd_, name.c_str(), AT_EMPTY_PATH) == 0) {
            return true;
        }
        return (errno == ENOENT || errno == EPERM) &&
               ::linkat(AT_FDCWD, self.c_str(), folderFd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
}

// The name still stands for the file that was read, and that file was not written, cut,
// linked or had its attributes changed since it was opened.
void SafeReplacement::Impl::requireUnchanged() const {
    struct stat now {};
    if (::fstat(fileFd_, &now) != 0) {
        throw FileError(Step::Status, path_, errno);
    }
    if (FileStamp::of(now) != FileStamp::of(former_) || now.st_nlink != former_.st_nlink ||
        !sameTime(now.st_ctim, former_.st_ctim)) {
        throw FileChanged(path_);
    }
    struct stat named {};
    if (::fstatat(folderFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            throw FileChanged(path_);
        }
        throw FileError(Step::Status, path_, errno);
    }
    if (named.st_dev != former_.st_dev || named.st_ino != former_.st_ino) {
        throw FileChanged(path_);
    }
}

// An exchange where the file system has one: the file that stood at the name comes out under the
// hidden name, where it can be checked, so that a file put there after the last check is never
// lost; it is put back if it is not the one that was read. Elsewhere a plain rename, which leaves
// the moment between the last check and the rename.
void SafeReplacement::Impl::replace() {
    if (::renameat2(folderFd_, hidden_.c_str(), folderFd_, name_.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            throw FileError(Step::Rename, path_, errno);
        }
        if (::renameat(folderFd_, hidden_.c_str(), folderFd_, name_.c_str()) != 0) {
            throw FileError(Step::Rename, path_, errno);
        }
        hidden_.clear();
        formerGone_ = true;
        return;
    }
    // The same file, its content unchanged: the exchange itself changes only its change time.
    struct stat out {};
    const bool examined = ::fstatat(folderFd_, hidden_.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0;
    const int error = errno;
    if (examined && FileStamp::of(out) == FileStamp::of(former_)) {
        swapped_ = std::move(hidden_);
        hidden_.clear();
        return;
    }
    if (::renameat2(folderFd_, hidden_.c_str(), folderFd_, name_.c_str(), RENAME_EXCHANGE) != 0) {
        // The other file stays under the hidden name: never removed, and reported by name.
        FileError failure(Step::Restore, path_, errno);
        failure.setLeftBehind(shown(hidden_));
        hidden_.clear();
        throw failure;
    }
    if (!examined) {
        throw FileError(Step::Status, path_, error);
    }
    throw FileChanged(path_);
}

void SafeReplacement::Impl::removeFormer() {
    if (::unlinkat(folderFd_, swapped_.c_str(), 0) != 0) {
        leftBehind_ = shown(swapped_);
        leftBehindError_ = errno;
    } else {
        formerGone_ = true;
    }
    swapped_.clear();
}

bool SafeReplacement::Impl::syncFolder() const {
    return ::fsync(folderFd_) == 0;
}

// A name in the folder as the user can find it, for messages only.
std::string SafeReplacement::Impl::shown(const std::string& name) const {
    return shownName(folderFd_, name);
}

// Closes and removes the new file; one that cannot be removed is kept in leftBehind_.
void SafeReplacement::Impl::drop() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!hidden_.empty()) {
        if (::unlinkat(folderFd_, hidden_.c_str(), 0) != 0) {
            leftBehindError_ = errno;
            leftBehind_ = std::move(hidden_);
            try {
                leftBehind_ = shown(leftBehind_);
            } catch (const std::bad_alloc&) { // the name alone, then
            }
        }
        hidden_.clear();
    }
}

// After a failure nothing more is written: the new file goes, and so does the plain content.
void SafeReplacement::Impl::abandon(FileError& failure) noexcept {
    finished_ = true;
    drop();
    wipe(buffer_);
    if (!leftBehind_.empty() && failure.leftBehind().empty()) {
        failure.setLeftBehind(std::move(leftBehind_));
        leftBehind_.clear();
    }
}

void SafeReplacement::Impl::discard() {
    finished_ = true;
    drop();
    wipe(buffer_);
    if (!leftBehind_.empty()) {
        FileError failure(Step::Remove, path_, leftBehindError_);
        failure.setLeftBehind(leftBehind_);
        leftBehind_.clear();
        throw failure;
    }
}

std::optional<HiddenFiles> SafeReplacement::Impl::hiddenFiles(FolderNames* listed) const {
    if (busy_) {
        return std::nullopt;
    }
    return HiddenFiles(folderFd_, name_, former_.st_uid, listed);
}

void SafeReplacement::Impl::requireUnfinished() const {
    if (finished_) {
        throw std::logic_error("the replacement is already committed or failed");
    }
}

SafeReplacement::SafeReplacement(const std::string& path) : impl_(std::make_unique<Impl>(path)) {}

SafeReplacement::~SafeReplacement() = default;

InputFile SafeReplacement::content() const {
    return impl_->content();
}

bool SafeReplacement::onDisk() const {
    return impl_->onDisk();
}

SafeReplacement::Check SafeReplacement::check(std::uint64_t newSize) {
    return impl_->check(newSize);
}

const std::vector<FileWriter>& SafeReplacement::writers() const {
    return impl_->writers();
}

void SafeReplacement::reserve(std::uint64_t size) {
    impl_->reserve(size);
}

void SafeReplacement::write(std::string_view bytes) {
    impl_->write({&bytes, 1});
}

void SafeReplacement::write(std::span<const std::string_view> pieces) {
    impl_->write(pieces);
}

SafeReplacement::Committed SafeReplacement::commit(const std::atomic<bool>* stop) {
    return impl_->commit(stop);
}

void SafeReplacement::discard() {
    impl_->discard();
}

std::optional<HiddenFiles> SafeReplacement::hiddenFiles(FolderNames* listed) const {
    return impl_->hiddenFiles(listed);
}

} // namespace kolvex
