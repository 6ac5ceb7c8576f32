#include "files/FormerAccess.h"

#include "files/FileError.h"
#include "runtime/Wipe.h"

#include <cerrno>
#include <string_view>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kolvex {
namespace {

// The access control list, which grants access: given only once the new file has the name.
constexpr const char* kAccessAcl = "system.posix_acl_access";

// The names of a file's extended attributes, each ending in a zero byte.
std::vector<char> attributeNames(int fd, const std::string& path) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) {
            if (errno == ENOTSUP) {
                return {};
            }
            throw FileError(FileError::Step::Attributes, path, errno);
        }
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) { // ERANGE: an attribute was added meanwhile; ask again
            throw FileError(FileError::Step::Attributes, path, errno);
        }
    }
}

// The value of one extended attribute; false when it was removed since it was listed.
bool attributeValue(int fd, const char* name, std::string& value, const std::string& path) {
    for (;;) {
        ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
        if (size >= 0) {
            value.resize(static_cast<std::size_t>(size));
            size = ::fgetxattr(fd, name, value.data(), value.size());
            if (size >= 0) {
                value.resize(static_cast<std::size_t>(size));
                return true;
            }
        }
        if (errno == ENODATA || errno == ENOTSUP) {
            return false;
        }
        if (errno != ERANGE) { // ERANGE: it grew meanwhile; ask again
            throw FileError(FileError::Step::Attributes, path, errno);
        }
    }
}

// The permission bits for a new file that could not get the former owner or group: the set-ID
// bits go, and the group may not do more than others, since it is another group now.
mode_t narrowedMode(mode_t mode, bool ownerKept, bool groupKept) {
    if (!ownerKept) {
        mode &= ~mode_t{S_ISUID};
    }
    if (!groupKept) {
        mode &= ~mode_t{S_ISGID};
        mode = (mode & ~mode_t{070}) | (mode & 070 & ((mode & 07) << 3));
    }
    return mode;
}

} // namespace

FormerAccess::FormerAccess(int formerFd, const struct stat& former, std::string path)
    : formerFd_(formerFd), former_(former), path_(std::move(path)) {}

void FormerAccess::giveOwnership(int newFd) {
    bool ownerKept = true;
    groupKept_ = true;
    if (::fchown(newFd, former_.st_uid, former_.st_gid) != 0) {
        if (errno != EPERM) {
            throw FileError(FileError::Step::Owner, path_, errno);
        }
        // Not root: the owner stays whoever seals, but a member of the group may keep the group.
        ownerKept = former_.st_uid == ::geteuid();
        if (::fchown(newFd, static_cast<uid_t>(-1), former_.st_gid) != 0) {
            if (errno != EPERM) {
                throw FileError(FileError::Step::Owner, path_, errno);
            }
            struct stat made {};
            if (::fstat(newFd, &made) != 0) {
                throw FileError(FileError::Step::Status, path_, errno);
            }
            groupKept_ = made.st_gid == former_.st_gid;
        }
    }
    mode_ = narrowedMode(former_.st_mode & 07777, ownerKept, groupKept_);
    if (!attributeValue(formerFd_, kAccessAcl, accessAcl_, path_)) {
        accessAcl_.clear();
    }

    const std::vector<char> names = attributeNames(formerFd_, path_);
    std::string value;
    WipeOnExit wipeValue(value);
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        at += std::char_traits<char>::length(name) + 1;
        if (std::string_view(name) == kAccessAcl ||
            !attributeValue(formerFd_, name, value, path_)) {
            continue;
        }
        if (::fsetxattr(newFd, name, value.data(), value.size(), 0) != 0 && errno != ENOTSUP) {
            throw FileError(FileError::Step::Attributes, path_, errno);
        }
    }
}

bool FormerAccess::givesAccess() const {
    return mode_ != 0600 || (!accessAcl_.empty() && groupKept_);
}

bool FormerAccess::giveAccess(int newFd) const {
    if (::fchmod(newFd, mode_) != 0) {
        return false;
    }
    // With another group the list's group entry would give that group the former group's access.
    if (accessAcl_.empty() || !groupKept_) {
        return true;
    }
    return ::fsetxattr(newFd, kAccessAcl, accessAcl_.data(), accessAcl_.size(), 0) == 0;
}

void FormerAccess::dropInherited(int newFd, const std::string& path) {
    if (::fremovexattr(newFd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) {
        throw FileError(FileError::Step::Attributes, path, errno);
    }
}

} // namespace kolvex
