#pragma once

#include <string>

namespace kolvex {

// A path followed once to the file it names, link by link, each relative to the folder it stands
// in: the folder the file stands in (opened for reading where that is allowed, else only as a
// path) and its name there, and the file opened for reading. A symbolic link is followed: its
// target is the file. The descriptors are the caller's to close.
struct FollowedPath {
    int folder = -1;
    std::string name;
    int file = -1;
};

// Throws FileError (Resolve, or Open when the last name cannot be opened) with nothing left open.
FollowedPath followPath(const std::string& path);

} // namespace kolvex
