#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolvex {

// One name in a folder, as the system holds it, with what the file dialog shows of it.
struct FolderEntry {
    std::string name;
    bool folder = false;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // seconds since the epoch

    // A name that begins with a dot, which file dialogs hide until asked.
    bool hidden() const { return !name.empty() && name[0] == '.'; }
};

struct FolderListing {
    std::string folder; // the folder listed
    std::vector<FolderEntry> entries;
    int error = 0; // errno of the open or read that failed, 0 when the whole folder was read
    // Whether the path names a folder, also one that cannot be listed.
    bool isFolder = false;
};

// The folder's names, read as bytes: the names Qt's own listing leaves out (those that are not
// valid UTF-8) are here too, and so are the hidden ones. A link counts as what it names; a link
// that names nothing as a file. May block: call it off the window's thread.
FolderListing listFolder(const std::string& path);

// The folder at the path or, when it no longer exists, the nearest folder above it that does (its
// listing's folder tells which). May block, as listFolder.
FolderListing listNearest(const std::string& path);

// The first of the folders that can be listed, or the last one's failure. May block, as
// listFolder.
FolderListing listFirst(const std::vector<std::string>& folders);

// The path lexically made absolute (against folder) and cleaned of ".", ".." and repeated slashes.
std::string joinedPath(const std::string& folder, const std::string& path);

} // namespace kolvex
