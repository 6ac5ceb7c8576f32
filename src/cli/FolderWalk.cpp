/*
 * Lists the regular files below a folder, depth first. filesBelow opens the folder and notes its
 * device number, then Walk::below reads one folder and calls itself for each subfolder, all
 * appending to one list. A folder that fails goes to the callback, and the files found elsewhere
 * are still returned.
 */
#include "cli/FolderWalk.h"

#include "files/HiddenName.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvex::cli {
namespace {

struct Walk {
    dev_t device;
    const std::function<void(const std::string&, int)>& unreadable;
    std::vector<std::string> files;

    // The folder open at fd, which path names; fd is closed here.
    void below(int fd, const std::string& path) {
        // On success the stream owns fd and closedir closes it; on failure fd is still ours to
        // close.
        DIR* folder = ::fdopendir(fd);
        if (folder == nullptr) {
            unreadable(path, errno);
            ::close(fd);
            return;
        }
        std::vector<std::string> names;
        // readdir returns null both at the end and on failure; only errno, cleared beforehand,
        // tells them apart. Names read before a failure are still walked.
        errno = 0;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != ".." && !hasHiddenNameShape(name)) {
                names.emplace_back(name);
            }
        }
        if (errno != 0) {
            unreadable(path, errno);
        }
        std::sort(names.begin(), names.end());
        // "/" stays as it is and gives "/a"; "docs" becomes "docs/" and gives "docs/a".
        const std::string prefix = path.ends_with('/') ? path : path + "/";
        for (const std::string& name : names) {
            struct stat status {};
            if (::fstatat(::dirfd(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
                continue; // gone meanwhile
            }
            if (S_ISREG(status.st_mode)) {
                files.push_back(prefix + name);
            } else if (S_ISDIR(status.st_mode) && status.st_dev == device) {
                // Opened relative to the parent's descriptor and without following links: a name
                // swapped for a link since fstatat is reported, not entered.
                const int inner = ::openat(::dirfd(folder), name.c_str(),
                                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner < 0) {
                    unreadable(prefix + name, errno);
                } else {
                    below(inner, prefix + name);
                }
            }
        }
        ::closedir(folder);
    }
};

} // namespace

std::vector<std::string>
filesBelow(const std::string& folder,
           const std::function<void(const std::string& path, int error)>& unreadable) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        unreadable(folder, errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return {};
    }
    Walk walk{status.st_dev, unreadable, {}};
    walk.below(fd, folder);
    return std::move(walk.files);
}

} // namespace kolvex::cli
