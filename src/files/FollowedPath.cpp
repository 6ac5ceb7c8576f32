#include "files/FollowedPath.h"

#include "files/FileError.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace kolvex {
namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

// The path's folder and its last name; a path without a slash names a file in the current
// folder.
std::pair<std::string, std::string> split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {".", path};
    }
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// Follows the path into found; leaves what it opened there when it throws.
void follow(const std::string& path, FollowedPath& found) {
    auto [folder, name] = split(path);
    found.folder = ::openat(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (found.folder < 0) {
        throw FileError(FileError::Step::Resolve, path, errno);
    }
    // Link by link, each relative to the folder it stands in, so that no part of the path is
    // followed twice and the name found last stands in the folder that is held.
    for (int links = 0;;) {
        // O_NONBLOCK: a FIFO or device put in a regular file's place must not hang the window.
        found.file = ::openat(found.folder, name.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (found.file >= 0) {
            break;
        }
        if (errno != ELOOP) {
            throw FileError(FileError::Step::Open, path, errno);
        }
        if (++links > kMaxLinks) {
            throw FileError(FileError::Step::Resolve, path, ELOOP);
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t size = ::readlinkat(found.folder, name.c_str(), target.data(), target.size());
        if (size < 0) {
            if (errno == EINVAL) { // no longer a link: open it again
                continue;
            }
            throw FileError(FileError::Step::Resolve, path, errno);
        }
        target.resize(static_cast<std::size_t>(size));
        auto [linkFolder, linkName] = split(target);
        // An absolute link ignores the folder it is resolved from.
        const int next =
            ::openat(found.folder, linkFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) {
            throw FileError(FileError::Step::Resolve, path, errno);
        }
        ::close(found.folder);
        found.folder = next;
        name = linkName;
    }
    found.name = name;
    // Opened for reading where that is allowed, so that it can be synced and its flags read.
    const int readable = ::openat(found.folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0) {
        ::close(found.folder);
        found.folder = readable;
    }
}

} // namespace

FollowedPath followPath(const std::string& path) {
    FollowedPath found;
    try {
        follow(path, found);
    } catch (...) {
        if (found.file >= 0) {
            ::close(found.file);
        }
        if (found.folder >= 0) {
            ::close(found.folder);
        }
        throw;
    }
    return found;
}

} // namespace kolvex
