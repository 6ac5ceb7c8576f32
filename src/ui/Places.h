#pragma once

#include <string>
#include <vector>

namespace kolvex::ui {

// A folder the file dialog offers beside the listing, with the name it shows.
struct Place {
    std::string name;
    std::string path;
};

// The home folder, the root, the drives mounted from devices (the mount table), the desktop's
// bookmarks and the user's folders (Documents, Downloads ...): each folder once, and only those
// that are folders. Reads the mount table and the desktop's files: may block, call it off the
// window's thread. The mount table is the first of mountTables that can be read.
std::vector<Place> findPlaces(const std::vector<std::string>& mountTables = {"/proc/self/mounts",
                                                                             "/etc/mtab"});

} // namespace kolvex::ui
