/*
 * Finds, opens and deletes the files lying under one file's hidden names. list() records each
 * candidate's device and inode, open() compares them with what the name leads to now, and remove()
 * compares the name with the descriptor of the file that was checked. So the calls build on each
 * other in that order. Names are resolved against the borrowed folder descriptor, which keeps the
 * work in the same folder even if its path changes.
 */
#include "files/HiddenFiles.h"

#include "files/FileError.h"
#include "files/HiddenName.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvex {
namespace {

// Both numbers are needed: an inode number is unique only within its own device.
bool sameFile(const struct stat& status, std::uint64_t device, std::uint64_t inode) {
    return static_cast<std::uint64_t>(status.st_dev) == device &&
           static_cast<std::uint64_t>(status.st_ino) == inode;
}

// What a replacement leaves: a regular file with no other name.
bool leftByAReplacement(const struct stat& status) {
    return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

} // namespace

HiddenFiles::HiddenFiles(int folder, std::string name, uid_t owner, FolderNames* listed)
    : folder_(folder), name_(std::move(name)), owner_(owner), listed_(listed) {}

std::vector<HiddenFiles::Entry> HiddenFiles::list() const {
    std::vector<Entry> found;
    std::vector<std::string> names =
        listed_ != nullptr ? listed_->hiddenIn(folder_) : hiddenLikeNames(folder_);
    std::erase_if(names, [this](const std::string& entry) { return !isHiddenName(entry, name_); });
    std::sort(names.begin(), names.end());
    const uid_t self = ::geteuid();
    for (std::string& name : names) {
        // The link itself is examined, not its target, so a symbolic link fails the regular file
        // test. A name that vanished since the listing is skipped too.
        struct stat status {};
        if (::fstatat(folder_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !leftByAReplacement(status)) {
            continue;
        }
        // Built before name is moved into the entry below.
        std::string path = shownName(folder_, name);
        found.push_back(
            {std::move(name), std::move(path), static_cast<std::uint64_t>(status.st_size),
             static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
             status.st_uid == owner_ || status.st_uid == self});
    }
    return found;
}

std::optional<InputFile> HiddenFiles::open(const Entry& entry) const {
    const int fd = ::openat(folder_, entry.name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ELOOP) { // gone, or a link now
            return std::nullopt;
        }
        throw FileError(FileError::Step::Open, entry.path, errno);
    }
    // Closes fd on every way out, throws included. The InputFile returned at the end holds its own
    // duplicate, so it outlives this.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        throw FileError(FileError::Step::Status, entry.path, errno);
    }
    // Tested on the open descriptor, so a later change of the name cannot alter which file was
    // examined.
    if (!sameFile(status, entry.device, entry.inode) || !leftByAReplacement(status)) {
        return std::nullopt;
    }
    // Locked: a replacement still at work holds it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return std::nullopt;
        }
        throw FileError(FileError::Step::Lock, entry.path, errno);
    }
    // A flock lock belongs to the open file description, which the duplicate shares: closing fd
    // here keeps the lock until the last duplicate is closed.
    return InputFile(fd, static_cast<std::uint64_t>(status.st_size), entry.path);
}

HiddenFiles::Removal HiddenFiles::remove(const Entry& entry, const InputFile& checked,
                                         const FileStamp& compared) const {
    using Kind = Removal::Kind;
    // Moved aside first, so that what is removed is the file under a name no one else uses, not
    // whatever another program put under the entry's name since it was checked. A hidden name
    // of the file's own, so that a stop in between leaves it where the next look finds it.
    std::string moved;
    bool noReplace = true;
    try {
        moved = claimHiddenName(name_, FileError::Step::Remove, entry.path,
                                [this, &entry, &noReplace](const std::string& name) {
                                    // A hidden name already taken gives EEXIST, for which
                                    // claimHiddenName tries the next one.
                                    if (::renameat2(folder_, entry.name.c_str(), folder_,
                                                    name.c_str(), RENAME_NOREPLACE) == 0) {
                                        return true;
                                    }
                                    // Returning true ends the search for a name although nothing
                                    // was moved; the name it yields is dropped below.
                                    if (errno == EINVAL || errno == ENOSYS) {
                                        noReplace = false;
                                        errno = 0;
                                        return true;
                                    }
                                    return false;
                                });
    } catch (const FileError& failure) {
        // The entry was never moved, so there is no other place to report.
        return {Kind::Failed, failure.error(), {}};
    }
    if (!noReplace) {
        // No such move on this file system: checked by name right before the removal instead.
        moved = entry.name;
    }
    // Returns where the file ends up. If the entry's name was taken again meanwhile, the rename
    // fails rather than overwrite, and the file stays under its hidden name.
    const auto putBack = [this, &entry, &moved] {
        if (moved == entry.name || ::renameat2(folder_, moved.c_str(), folder_, entry.name.c_str(),
                                               RENAME_NOREPLACE) == 0) {
            return entry.path;
        }
        return shownName(folder_, moved);
    };
    struct stat named {};
    if (::fstatat(folder_, moved.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
        // Saved first, since the calls in putBack can overwrite errno.
        const int error = errno;
        return {Kind::Failed, error, putBack()};
    }
    FileStamp now;
    try {
        now = checked.stamp();
    } catch (const FileError& failure) {
        return {Kind::Failed, failure.error(), putBack()};
    }
    // The stamp comes from the checked descriptor, so a difference means that the name stood for
    // some other file.
    if (!sameFile(named, now.device, now.inode)) {
        return {Kind::NameTaken, 0, putBack()};
    }
    if (now != compared) {
        return {Kind::Changed, 0, putBack()};
    }
    if (::unlinkat(folder_, moved.c_str(), 0) != 0) {
        const int error = errno;
        return {Kind::Failed, error, putBack()};
    }
    return {Kind::Removed, 0, {}};
}

} // namespace kolvex
