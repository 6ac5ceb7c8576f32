#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kolvex::cli {

// The regular files below the folder, its subfolders' too, in the order of their names: symbolic
// links are not followed, the walk stays on the folder's own file system, and the hidden names
// under which an interrupted run may have left a file are left out (the look beside each file
// deals with those). A folder that cannot be read is told to unreadable with the system's reason,
// and the walk goes on.
std::vector<std::string>
filesBelow(const std::string& folder,
           const std::function<void(const std::string& path, int error)>& unreadable);

} // namespace kolvex::cli
