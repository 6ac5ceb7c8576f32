#include "files/FolderNames.h"

#include "files/HiddenName.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvex {

std::vector<std::string> hiddenLikeNames(int folder) {
    std::vector<std::string> names;
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) {
        return names;
    }
    DIR* entries = ::fdopendir(listed);
    if (entries == nullptr) {
        ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (hasHiddenNameShape(entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(entries);
    return names;
}

std::vector<std::string> FolderNames::hiddenIn(int folder) {
    struct stat status {};
    if (::fstat(folder, &status) != 0) {
        return hiddenLikeNames(folder);
    }
    const std::pair<unsigned long, unsigned long> key{status.st_dev, status.st_ino};
    const std::lock_guard lock(mutex_);
    auto found = listed_.find(key);
    if (found == listed_.end()) {
        found = listed_.emplace(key, hiddenLikeNames(folder)).first;
    }
    return found->second;
}

} // namespace kolvex
