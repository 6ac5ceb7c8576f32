#pragma once

#include "files/Descriptor.h"
#include "files/HiddenFiles.h"
#include "files/InputFile.h"
#include "files/OpenWriters.h"
#include "files/SafeReplacement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace kolvex {

// The file a replacement reads and replaces: the path followed once, to the file's folder and its
// name there, and the file opened and locked (flock); and the checks that it may be replaced and
// is still the one that was read. Every step goes through those descriptors.
class FormerFile {
public:
    // Throws FileError when the path names no regular file or cannot be followed or opened.
    explicit FormerFile(std::string path);
    ~FormerFile();
    FormerFile(const FormerFile&) = delete;
    FormerFile& operator=(const FormerFile&) = delete;

    const std::string& path() const noexcept { return path_; } // as the caller gave it
    int folder() const noexcept { return folder_.get(); }
    const std::string& name() const noexcept { return name_; }
    int fd() const noexcept { return file_.get(); }
    const struct stat& status() const noexcept { return status_; } // as it was opened

    InputFile content() const;
    bool onDisk() const;

    // Whether new content of newSize bytes may replace it; takes the read lease where it can.
    SafeReplacement::Check check(std::uint64_t newSize);
    const std::vector<FileWriter>& writers() const noexcept { return writers_; }

    // Throws FileChanged when another program has broken the lease (FileError when it cannot be
    // asked), letting it go.
    void requireLease();
    // Let go before the rename, so that nothing waits on it; the close would let it go too.
    void releaseLease();

    // Throws FileChanged unless the name still stands for the file that was read, and that file
    // was not written, cut, linked or had its attributes changed since it was opened.
    void requireUnchanged() const;

    // Once the file has no name any more: its last close gives its blocks back, which no one
    // need wait for.
    void nameGone() noexcept { nameGone_ = true; }

    std::optional<HiddenFiles> hiddenFiles(FolderNames* listed) const;

private:
    bool flagsForbid(int fd) const;
    bool othersWrite();

    std::string path_;
    Descriptor folder_;
    std::string name_;
    Descriptor file_; // locked
    struct stat status_ {};
    bool busy_ = false; // another program holds the lock
    bool leased_ = false;
    bool nameGone_ = false;
    std::vector<FileWriter> writers_;
};

} // namespace kolvex
