#pragma once

#include "files/FileStamp.h"
#include "files/FolderNames.h"
#include "files/InputFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kolvex {

// The files under a file's hidden names in its folder, where a replacement of that file that was
// stopped before it ended may have left its new content or the former one. Each is looked at
// before it is opened, opened only on its own, and removed only once its name is proved to stand
// for the very file that was checked.
class HiddenFiles {
public:
    // folder: the file's folder, borrowed for as long as this lives; name: the file's name
    // there; owner: the file's owner; listed: where a batch keeps its folders' names, or null
    // for a listing of the folder's own.
    HiddenFiles(int folder, std::string name, uid_t owner, FolderNames* listed = nullptr);

    struct Entry {
        std::string name; // in the folder
        std::string path; // as the user can find it
        std::uint64_t size = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        // Owned by the file's owner or by the user this runs as: the only owners a replacement
        // of the file gives its new file. Anyone else's was not made by one.
        bool replacementsOwner = false;
    };

    // The regular files with one name under the file's hidden names, in the order of their
    // names, examined without being opened (a FIFO or a device is never opened); nothing when
    // the folder cannot be listed.
    std::vector<Entry> list() const;

    // Opens the entry for reading, locked, if its name still stands for the file that was listed
    // and it is still a regular file with one name; nothing when it is not, or when a replacement
    // at work holds its lock. Throws FileError when it cannot be opened.
    std::optional<InputFile> open(const Entry& entry) const;

    struct Removal {
        enum class Kind {
            Removed,
            Failed,    // the name could not be moved or removed: error says why; the file stays
            NameTaken, // the name stood for another file by then: that file is kept, at keptAs
            Changed,   // written since it was compared: kept, at keptAs
        };
        Kind kind = Kind::Failed;
        int error = 0;
        std::string keptAs; // where the other file is now, as the user can find it
    };
    // Removes the entry's file, which checked is open on and which was compared as it stood in
    // compared: it is first moved to a hidden name of its own, and removed only if that name
    // stands for the checked file and the file is still as it was compared. Otherwise the file
    // that was moved goes back under its name.
    Removal remove(const Entry& entry, const InputFile& checked, const FileStamp& compared) const;

private:
    int folder_;
    std::string name_;
    uid_t owner_;
    FolderNames* listed_;
};

} // namespace kolvex
