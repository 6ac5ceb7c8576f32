#pragma once

#include <string>
#include <sys/stat.h>

namespace kolvex {

// Who may do what with the file that is replaced, given to the new file in two steps: the owner,
// the group and the extended attributes, which give no one access, before the new file has the
// file's name; the permission bits and the access control list only after, so that until then the
// new file is its owner's alone. Where the owner or the group cannot be kept, the bits are
// narrowed: no set-ID bits for another owner, and another group may not do more than others.
class FormerAccess {
public:
    // former: the file's status, formerFd its descriptor; path for errors only.
    FormerAccess(int formerFd, const struct stat& former, std::string path);

    // Owner, group and extended attributes to the new file. Throws FileError (Owner, Status,
    // Attributes).
    void giveOwnership(int newFd);

    // Whether giveAccess() gives the new file more than it has from its making: bits other than
    // 0600, or an access list.
    bool givesAccess() const;

    // The permission bits and the access list to the new file; false when they could not be
    // given, and it stays its owner's alone.
    [[nodiscard]] bool giveAccess(int newFd) const;

    // A folder's default access list gives a new file one of its own, which the bits given after
    // the rename would open: it goes, as only the former file's counts. Throws FileError.
    static void dropInherited(int newFd, const std::string& path);

private:
    int formerFd_;
    const struct stat& former_;
    std::string path_;
    std::string accessAcl_; // the former file's, empty when it has none
    mode_t mode_ = 0;       // the permission bits the new file gets after the rename
    bool groupKept_ = false;
};

} // namespace kolvex
