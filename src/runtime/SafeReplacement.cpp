#include "runtime/SafeReplacement.h"

#include "runtime/FileError.h"
#include "runtime/Wipe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace kolvex {
namespace {

using Step = FileError::Step;

// Large enough that a file is written in few system calls, small enough not to matter in memory.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

// Leaves room in the hidden name for the prefix and suffix within the 255 bytes a name may have.
constexpr std::size_t kMaxNameInHiddenName = 200;

constexpr int kNameAttempts = 100;

bool deniesWriting(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// A name in the file's folder that no other file is likely to have: ".<name>.kolvex-XXXXXX".
// It needs no secrecy, only to differ from names already there; a clash just means another try.
// Made from the clock, the process and a count, so that making it opens no file.
std::string hiddenName(const std::string& folder, const std::string& name) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::uint64_t count = 0;
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    std::uint64_t bits = static_cast<std::uint64_t>(ticks) ^
                         (static_cast<std::uint64_t>(::getpid()) << 40) ^
                         (++count * 0x9e3779b97f4a7c15ULL);
    std::string result = folder + "/." + name.substr(0, kMaxNameInHiddenName) + ".kolvex-";
    for (int i = 0; i < 6; ++i) {
        result += kLetters[bits % (sizeof kLetters - 1)];
        bits /= sizeof kLetters - 1;
    }
    return result;
}

// Tries hidden names until make(name) succeeds; make returns false with errno set on failure.
template <typename Make>
std::string claimHiddenName(const std::string& folder, const std::string& name, Step step,
                            const std::string& path, Make make) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = hiddenName(folder, name);
        if (make(candidate)) {
            return candidate;
        }
        if (errno != EEXIST) {
            throw FileError(step, path, errno);
        }
    }
    throw FileError(step, path, EEXIST);
}

void writeAll(int fd, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(Step::Write, path, errno);
        }
        if (written == 0) {
            // A write that makes no progress would loop for ever.
            throw FileError(Step::Write, path, EIO);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// The names of a file's extended attributes, each ending in a zero byte.
std::vector<char> attributeNames(const std::string& file, const std::string& path) {
    for (;;) {
        const ssize_t size = ::listxattr(file.c_str(), nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) {
                return {};
            }
            throw FileError(Step::Read, path, errno);
        }
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t got = ::listxattr(file.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) { // ERANGE: an attribute was added meanwhile; ask again
            throw FileError(Step::Read, path, errno);
        }
    }
}

// Copies every extended attribute, access control lists included, from the file onto fd.
void copyAttributes(const std::string& file, int fd, const std::string& path) {
    const std::vector<char> names = attributeNames(file, path);
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::char_traits<char>::length(name) + 1;
        ssize_t size = 0;
        for (;;) {
            size = ::getxattr(file.c_str(), name, nullptr, 0);
            if (size < 0) {
                break;
            }
            value.resize(static_cast<std::size_t>(size));
            size = ::getxattr(file.c_str(), name, value.data(), value.size());
            if (size >= 0 || errno != ERANGE) {
                break;
            }
        }
        if (size < 0) {
            if (errno == ENODATA) { // removed since it was listed
                continue;
            }
            throw FileError(Step::Read, path, errno);
        }
        if (::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(size), 0) != 0 &&
            errno != ENOTSUP) {
            throw FileError(Step::Write, path, errno);
        }
    }
}

} // namespace

class SafeReplacement::Impl {
public:
    explicit Impl(const std::string& path);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    Check check(std::uint64_t newSize) const;
    void write(std::string_view bytes);
    bool commit();

private:
    void create();
    void flush();
    void giveFormerAttributes();
    void linkIn();
    void replace();
    bool syncFolder() const;
    void openFolder();
    void discard() noexcept;
    void abandon() noexcept;
    void requireUnfinished() const;

    std::string path_;   // as the caller gave it, for every error
    std::string target_; // the file that gets the new content, symbolic links resolved
    std::string folder_;
    std::string name_;
    struct stat former_ {};
    std::string buffer_;
    int fd_ = -1;
    std::string linked_; // the new file's name in the folder, once it has one
    // The folder, held while the new file has a name there: removed through it, the new file goes
    // even when the folder is moved meanwhile and the path no longer leads to it.
    int folderFd_ = -1;
    bool finished_ = false;
};

SafeReplacement::Impl::Impl(const std::string& path) : path_(path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        throw FileError(Step::Open, path_, errno);
    }
    target_ = resolved;
    std::free(resolved);
    if (::stat(target_.c_str(), &former_) != 0) {
        throw FileError(Step::Status, path_, errno);
    }
    if (!S_ISREG(former_.st_mode)) {
        throw FileError(Step::Open, path_, S_ISDIR(former_.st_mode) ? EISDIR : EINVAL);
    }
    const std::size_t slash = target_.rfind('/');
    folder_ = slash == 0 ? std::string("/") : target_.substr(0, slash);
    name_ = target_.substr(slash + 1);
}

SafeReplacement::Impl::~Impl() {
    discard();
    wipe(buffer_);
}

SafeReplacement::Check SafeReplacement::Impl::check(std::uint64_t newSize) const {
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0 ||
        ::faccessat(AT_FDCWD, folder_.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        if (deniesWriting(errno)) {
            return Check::NotWritable;
        }
        throw FileError(Step::Status, path_, errno);
    }
    // The write check above does not see the append-only flag. A file that cannot be opened
    // for reading is left to the reading that comes first anyway.
    const int fd = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        int flags = 0;
        const int result = ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
        const int error = errno;
        ::close(fd);
        if (result == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0) {
            return Check::NotWritable;
        }
        if (result != 0 && error != ENOTTY && error != EOPNOTSUPP) {
            throw FileError(Step::Status, path_, error);
        }
    }
    if (former_.st_nlink > 1) {
        return Check::HardLinked;
    }
    struct statvfs space {};
    if (::statvfs(folder_.c_str(), &space) != 0) {
        throw FileError(Step::Status, path_, errno);
    }
    // Root may use the blocks kept back for it.
    const std::uint64_t blocks = ::geteuid() == 0 ? space.f_bfree : space.f_bavail;
    const std::uint64_t available = blocks * space.f_frsize;
    if (newSize > available || available - newSize < space.f_frsize) {
        return Check::NoSpace;
    }
    return Check::Ok;
}

void SafeReplacement::Impl::write(std::string_view bytes) {
    requireUnfinished();
    if (buffer_.capacity() < kBufferSize) {
        buffer_.reserve(kBufferSize);
    }
    // Filled to its capacity and never beyond, so the buffer is never moved and left unwiped.
    while (!bytes.empty()) {
        const std::size_t take = std::min(kBufferSize - buffer_.size(), bytes.size());
        buffer_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        if (buffer_.size() == kBufferSize) {
            try {
                flush();
            } catch (...) {
                abandon();
                throw;
            }
        }
    }
}

bool SafeReplacement::Impl::commit() {
    requireUnfinished();
    finished_ = true;
    try {
        flush();
        if (::fsync(fd_) != 0) {
            throw FileError(Step::Sync, path_, errno);
        }
        giveFormerAttributes();
        linkIn();
        const int fd = fd_;
        fd_ = -1; // closed below whatever close() returns
        if (::close(fd) != 0) {
            throw FileError(Step::Close, path_, errno);
        }
        replace();
    } catch (...) {
        abandon();
        throw;
    }
    wipe(buffer_);
    return syncFolder();
}

void SafeReplacement::Impl::create() {
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        throw FileError(Step::Open, path_, errno);
    }
    // The file system cannot make unnamed files: a named one, made only if the name is free.
    openFolder();
    linked_ = claimHiddenName(folder_, name_, Step::Open, path_, [this](const std::string& name) {
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return fd_ >= 0;
    });
}

void SafeReplacement::Impl::flush() {
    if (fd_ < 0) {
        create();
    }
    writeAll(fd_, buffer_.data(), buffer_.size(), path_);
    buffer_.clear();
}

void SafeReplacement::Impl::giveFormerAttributes() {
    // Owner first: a change of owner clears the set-user-ID and set-group-ID bits.
    if (::fchown(fd_, former_.st_uid, former_.st_gid) != 0 &&
        !(errno == EPERM && ::geteuid() != 0)) {
        throw FileError(Step::Write, path_, errno);
    }
    if (::fchmod(fd_, former_.st_mode & 07777) != 0) {
        throw FileError(Step::Write, path_, errno);
    }
    copyAttributes(target_, fd_, path_);
}

void SafeReplacement::Impl::linkIn() {
    if (!linked_.empty()) {
        return; // made with a name already
    }
    // An unnamed file is reachable only through its descriptor, so it is linked in before close.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    openFolder();
    linked_ = claimHiddenName(folder_, name_, Step::Link, path_, [&self](const std::string& name) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
}

void SafeReplacement::Impl::replace() {
    if (::rename(linked_.c_str(), target_.c_str()) != 0) {
        throw FileError(Step::Rename, path_, errno);
    }
    linked_.clear();
}

bool SafeReplacement::Impl::syncFolder() const {
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

void SafeReplacement::Impl::openFolder() {
    folderFd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) {
        throw FileError(Step::Open, path_, errno);
    }
}

void SafeReplacement::Impl::discard() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!linked_.empty()) {
        ::unlinkat(folderFd_, linked_.substr(folder_.size() + 1).c_str(), 0);
        linked_.clear();
    }
    if (folderFd_ >= 0) {
        ::close(folderFd_);
        folderFd_ = -1;
    }
}

// After a failure nothing more is written: the new file goes, and so does the plain content.
void SafeReplacement::Impl::abandon() noexcept {
    finished_ = true;
    discard();
    wipe(buffer_);
}

void SafeReplacement::Impl::requireUnfinished() const {
    if (finished_) {
        throw std::logic_error("the replacement is already committed or failed");
    }
}

SafeReplacement::SafeReplacement(const std::string& path) : impl_(std::make_unique<Impl>(path)) {}

SafeReplacement::~SafeReplacement() = default;

SafeReplacement::Check SafeReplacement::check(std::uint64_t newSize) const {
    return impl_->check(newSize);
}

void SafeReplacement::write(std::string_view bytes) {
    impl_->write(bytes);
}

bool SafeReplacement::commit() {
    return impl_->commit();
}

} // namespace kolvex
