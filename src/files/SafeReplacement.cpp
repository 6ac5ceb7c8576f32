#include "files/SafeReplacement.h"

#include "files/FileChanged.h"
#include "files/FileError.h"
#include "files/FileStamp.h"
#include "files/FormerAccess.h"
#include "files/FormerFile.h"
#include "files/HiddenName.h"
#include "files/NewFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvex {

using Step = FileError::Step;

// The sequence of a replacement, over the file that is replaced and the new file: check, write,
// then commit: sync, the owner, a last check, the exchange of names, the former file's removal,
// the permission bits, the sync of the folder.
class SafeReplacement::Impl {
public:
    explicit Impl(const std::string& path)
        : former_(path), access_(former_.fd(), former_.status(), path),
          newFile_(former_.folder(), former_.name(), former_.path(),
                   [this] { former_.requireLease(); }) {}

    InputFile content() const { return former_.content(); }
    bool onDisk() const { return former_.onDisk(); }
    Check check(std::uint64_t newSize) { return former_.check(newSize); }
    const std::vector<FileWriter>& writers() const { return former_.writers(); }
    void reserve(std::uint64_t size) { newFile_.reserve(size); }
    void write(std::span<const std::string_view> pieces);
    Committed commit(const std::atomic<bool>* stop);
    void discard();
    std::optional<HiddenFiles> hiddenFiles(FolderNames* listed) const {
        return former_.hiddenFiles(listed);
    }

private:
    void replace();
    void removeFormer();
    void abandon(FileError& failure) noexcept;
    void requireUnfinished() const;
    std::string shown(const std::string& name) const { return shownName(former_.folder(), name); }

    FormerFile former_; // closed last: the new file is dropped before the lock goes
    FormerAccess access_;
    NewFile newFile_;
    std::string swapped_; // the former file's name after the exchange, until it is removed
    std::string leftBehind_;
    int leftBehindError_ = 0;
    bool finished_ = false;
};

void SafeReplacement::Impl::write(std::span<const std::string_view> pieces) {
    requireUnfinished();
    try {
        newFile_.write(pieces);
    } catch (FileError& failure) {
        abandon(failure);
        throw;
    }
}

SafeReplacement::Committed SafeReplacement::Impl::commit(const std::atomic<bool>* stop) {
    requireUnfinished();
    finished_ = true;
    try {
        newFile_.finishWriting();
        // Before the sync, which then makes the owner and the attributes durable with the content.
        access_.giveOwnership(newFile_.fd());
        newFile_.sync();
        if (stop != nullptr && stop->load()) {
            discard();
            return Committed::Withdrawn;
        }
        newFile_.closeWritten();
        former_.requireLease();
        former_.releaseLease();
        former_.requireUnchanged();
        newFile_.linkIn();
        replace();
    } catch (FileError& failure) {
        abandon(failure);
        throw;
    }
    newFile_.wipeBuffer();
    // At once: until it is gone, a crash would leave the former content under the hidden name.
    if (!swapped_.empty()) {
        removeFormer();
    }
    const bool accessKept = access_.giveAccess(newFile_.fd());
    // The new file's own sync again only for bits given after the rename that its making did
    // not give, which its first sync could not cover; the close of a descriptor that only reads
    // tells nothing of them.
    const bool durable =
        (!access_.givesAccess() || ::fsync(newFile_.fd()) == 0) && ::fsync(former_.folder()) == 0;
    newFile_.close();
    if (!leftBehind_.empty()) {
        FileError failure(Step::RemoveFormer, former_.path(), leftBehindError_);
        failure.setLeftBehind(leftBehind_);
        throw failure;
    }
    if (!accessKept) {
        return Committed::AccessNotKept;
    }
    return durable ? Committed::Durable : Committed::NotDurable;
}

// An exchange where the file system has one: the file that stood at the name comes out under the
// hidden name, where it can be checked, so that a file put there after the last check is never
// lost; it is put back if it is not the one that was read. Elsewhere a plain rename, which leaves
// the moment between the last check and the rename.
void SafeReplacement::Impl::replace() {
    // Nothing here may allocate before the names are settled: memory running out must not lose
    // track of what stands under the hidden name.
    const int folder = former_.folder();
    const std::string& hidden = newFile_.hiddenName();
    const std::string& name = former_.name();
    const std::string& path = former_.path();
    if (::renameat2(folder, hidden.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            throw FileError(Step::Rename, path, errno);
        }
        if (::renameat(folder, hidden.c_str(), folder, name.c_str()) != 0) {
            throw FileError(Step::Rename, path, errno);
        }
        (void)newFile_.renamed();
        former_.nameGone();
        return;
    }
    // The same file, its content unchanged: the exchange itself changes only its change time.
    struct stat out {};
    const bool examined = ::fstatat(folder, hidden.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0;
    const int error = errno;
    if (examined && FileStamp::of(out) == FileStamp::of(former_.status())) {
        swapped_ = newFile_.renamed();
        return;
    }
    // Exchanged back, the new file is under the hidden name again, and goes with the failure.
    if (::renameat2(folder, hidden.c_str(), folder, name.c_str(), RENAME_EXCHANGE) != 0) {
        // The other file stays under the hidden name: never removed, and reported by name.
        FileError failure(Step::Restore, path, errno);
        const std::string other = newFile_.renamed();
        failure.setLeftBehind(shown(other));
        throw failure;
    }
    if (!examined) {
        throw FileError(Step::Status, path, error);
    }
    throw FileChanged(path);
}

void SafeReplacement::Impl::removeFormer() {
    if (::unlinkat(former_.folder(), swapped_.c_str(), 0) != 0) {
        leftBehind_ = shown(swapped_);
        leftBehindError_ = errno;
    } else {
        former_.nameGone();
    }
    swapped_.clear();
}

// After a failure nothing more is written: the new file goes, and so does the plain content.
void SafeReplacement::Impl::abandon(FileError& failure) noexcept {
    finished_ = true;
    newFile_.drop();
    newFile_.wipeBuffer();
    if (!newFile_.leftBehind().empty() && failure.leftBehind().empty()) {
        failure.setLeftBehind(newFile_.leftBehind());
        newFile_.clearLeftBehind();
    }
}

void SafeReplacement::Impl::discard() {
    finished_ = true;
    newFile_.drop();
    newFile_.wipeBuffer();
    if (!newFile_.leftBehind().empty()) {
        FileError failure(Step::Remove, former_.path(), newFile_.leftBehindError());
        failure.setLeftBehind(newFile_.leftBehind());
        newFile_.clearLeftBehind();
        throw failure;
    }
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
