#include "files/FolderListing.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvex {

FolderListing listFolder(const std::string& path) {
    FolderListing listing;
    listing.folder = path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        listing.error = errno;
        struct stat status {};
        listing.isFolder = ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        return listing;
    }
    listing.isFolder = true;
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        listing.error = errno;
        ::close(fd);
        return listing;
    }
    errno = 0;
    while (const dirent* found = ::readdir(folder)) {
        if (std::strcmp(found->d_name, ".") != 0 && std::strcmp(found->d_name, "..") != 0) {
            FolderEntry entry{found->d_name};
            struct stat status {};
            if (::fstatat(fd, found->d_name, &status, 0) == 0 ||
                ::fstatat(fd, found->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                entry.folder = S_ISDIR(status.st_mode);
                entry.size = static_cast<std::uint64_t>(status.st_size);
                entry.modified = status.st_mtim.tv_sec;
            }
            listing.entries.push_back(std::move(entry));
        }
        // readdir tells its failure only through errno, which the look at each name may set.
        errno = 0;
    }
    listing.error = errno;
    ::closedir(folder);
    return listing;
}

FolderListing listNearest(const std::string& path) {
    FolderListing listing = listFolder(path);
    while ((listing.error == ENOENT || listing.error == ENOTDIR) && listing.folder != "/") {
        listing = listFolder(joinedPath(listing.folder, ".."));
    }
    return listing;
}

FolderListing listFirst(const std::vector<std::string>& folders) {
    FolderListing listing;
    for (const std::string& folder : folders) {
        listing = listFolder(folder);
        if (listing.error == 0) {
            break;
        }
    }
    return listing;
}

std::string joinedPath(const std::string& folder, const std::string& path) {
    const std::string whole = !path.empty() && path[0] == '/' ? path : folder + '/' + path;
    std::string cleaned;
    std::size_t start = 0;
    while (start <= whole.size()) {
        std::size_t end = whole.find('/', start);
        if (end == std::string::npos) {
            end = whole.size();
        }
        const std::string part = whole.substr(start, end - start);
        if (part == "..") {
            cleaned.erase(cleaned.empty() ? 0 : cleaned.rfind('/'));
        } else if (!part.empty() && part != ".") {
            cleaned += '/' + part;
        }
        start = end + 1;
    }
    return cleaned.empty() ? "/" : cleaned;
}

} // namespace kolvex
