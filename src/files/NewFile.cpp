#include "files/NewFile.h"

#include "files/FileError.h"
#include "files/FormerAccess.h"
#include "files/FullIo.h"
#include "files/HiddenName.h"
#include "runtime/Wipe.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <new>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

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

} // namespace

NewFile::NewFile(int folder, const std::string& name, const std::string& path,
                 std::function<void()> everyStep)
    : folder_(folder), name_(name), path_(path), everyStep_(std::move(everyStep)) {}

NewFile::~NewFile() {
    drop();
    wipeBuffer();
}

void NewFile::write(std::span<const std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) {
        size += piece.size();
    }
    // Large pieces go to the file straight from the caller's memory when nothing waits before
    // them: no copy, and the caller can lay them out as the kernel copies fastest.
    if (buffer_.empty() && size >= kDirectWrite) {
        if (!fd_.open()) {
            create();
        }
        reserveFor(written_ + size);
        writeFully(fd_.get(), pieces, path_);
        startWriteback(size);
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
                flush();
            }
        }
    }
}

void NewFile::finishWriting() {
    flush();
    // Room reserved and not taken stays the file's until it is cut at its end.
    if (reservedTo_ > written_ && ::ftruncate(fd_.get(), static_cast<off_t>(written_)) != 0) {
        throw FileError(Step::Write, path_, errno);
    }
}

void NewFile::sync() {
    if (::fsync(fd_.get()) != 0) {
        throw FileError(Step::Sync, path_, errno);
    }
}

void NewFile::closeWritten() {
    int reader = -1;
    if (hidden_.empty()) {
        // Unnamed: a second descriptor only through the process's own view of its descriptors.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        reader = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
        if (reader < 0 && errno != ENOENT) {
            throw FileError(Step::Close, path_, errno);
        }
        if (reader < 0) {
            linkIn(); // no such view: named now, and opened by that name
        }
    }
    if (reader < 0) {
        reader = ::openat(folder_, hidden_.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (reader < 0) {
            throw FileError(Step::Close, path_, errno);
        }
    }
    struct stat written {};
    struct stat held {};
    int differs = 0; // why the second descriptor may not be the new file's
    if (::fstat(fd_.get(), &written) != 0 || ::fstat(reader, &held) != 0) {
        differs = errno;
    } else if (written.st_dev != held.st_dev || written.st_ino != held.st_ino) {
        differs = ESTALE; // another file took the hidden name meanwhile
    }
    const int writer = fd_.release();
    fd_.reset(reader); // from here on the new file is held for reading only
    if (differs != 0) {
        ::close(writer);
        throw FileError(Step::Status, path_, differs);
    }
    if (::close(writer) != 0) {
        throw FileError(Step::Close, path_, errno);
    }
    struct stat stored {};
    if (::fstat(fd_.get(), &stored) != 0) {
        throw FileError(Step::Status, path_, errno);
    }
    if (static_cast<std::uint64_t>(stored.st_size) != written_) {
        throw FileError(Step::Close, path_, EIO);
    }
}

void NewFile::linkIn() {
    if (!hidden_.empty()) {
        return; // made with a name already
    }
    // An unnamed file is reachable only through its descriptor, so it is linked in before close;
    // through /proc where linking the descriptor itself needs a privilege.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    hidden_ = claimHiddenName(name_, Step::Link, path_, [this, &self](const std::string& name) {
        if (::linkat(fd_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0) {
            return true;
        }
        return (errno == ENOENT || errno == EPERM) &&
               ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
}

void NewFile::drop() noexcept {
    fd_.reset();
    if (!hidden_.empty()) {
        if (::unlinkat(folder_, hidden_.c_str(), 0) != 0) {
            leftBehindError_ = errno;
            leftBehind_ = std::move(hidden_);
            try {
                leftBehind_ = shownName(folder_, leftBehind_);
            } catch (const std::bad_alloc&) { // the name alone, then
            }
        }
        hidden_.clear();
    }
}

void NewFile::wipeBuffer() noexcept {
    wipe(buffer_);
}

void NewFile::create() {
    fd_.reset(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (!fd_.open()) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            throw FileError(Step::Create, path_, errno);
        }
        // The file system cannot make unnamed files: a named one, made only if the name is free.
        hidden_ = claimHiddenName(name_, Step::Create, path_, [this](const std::string& name) {
            fd_.reset(::openat(folder_, name.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            return fd_.open();
        });
    }
    // Made 0600, but a folder's default ACL would give it access of its own.
    FormerAccess::dropInherited(fd_.get(), path_);
    // A file system that keeps files in memory has nothing to lay out: reserving would only
    // clear pages that the writing fills anyway.
    struct statfs system {};
    if (::fstatfs(fd_.get(), &system) == 0 && system.f_type == TMPFS_MAGIC) {
        reserved_ = 0;
    }
}

void NewFile::flush() {
    if (!fd_.open()) {
        create();
    }
    const std::string_view pending = buffer_;
    reserveFor(written_ + pending.size());
    writeFully(fd_.get(), {&pending, 1}, path_);
    startWriteback(buffer_.size());
    buffer_.clear();
}

// Reserves the room asked for a step ahead of end, where the file will end after the next write.
void NewFile::reserveFor(std::uint64_t end) {
    if (end <= reservedTo_ || reservedTo_ >= reserved_) {
        return;
    }
    const std::uint64_t to = std::min(reserved_, std::max(end, reservedTo_ + kReserveStep));
    // Beyond the end, so that the file grows only as it is written. Where the file system
    // cannot, or is short of space, the writes go on as they would without.
    (void)::fallocate(fd_.get(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reservedTo_),
                      static_cast<off_t>(to - reservedTo_));
    reservedTo_ = to;
}

void NewFile::startWriteback(std::size_t written) {
    written_ += written;
    if (written_ - writtenBack_ >= kWritebackStep) {
        everyStep_();
        // Only a hint: the sync before the rename still decides, so a failure here is ignored.
        (void)::sync_file_range(fd_.get(), static_cast<off_t>(writtenBack_),
                                static_cast<off_t>(written_ - writtenBack_), SYNC_FILE_RANGE_WRITE);
        writtenBack_ = written_;
    }
}

} // namespace kolvex
