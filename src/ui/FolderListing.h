#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolvex::ui {

// One name in a folder, as the system holds it, with what the file dialog shows of it.
struct FolderEntry {
    std::string name;
    bool folder = false;
    std::uint64_t size = 0;
    std::int64_t modified = 0; // seconds since the epoch
};

struct FolderListing {
    std::vector<FolderEntry> entries;
    int error = 0; // errno of the open or read that failed, 0 when the whole folder was read
};

// The folder's names, read as bytes: the names Qt's own listing leaves out (those that are not
// valid UTF-8) are here too. Names that begin with a dot are hidden, as file dialogs hide them.
// A link counts as what it names; a link that names nothing as a file. May block: call it off the
// window's thread.
FolderListing listFolder(const std::string& path);

// The path lexically made absolute (against folder) and cleaned of ".", ".." and repeated slashes.
std::string joinedPath(const std::string& folder, const std::string& path);

} // namespace kolvex::ui
