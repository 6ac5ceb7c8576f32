#pragma once

#include <string>

namespace kolvex {

// What a path names, as the main window offers it: nothing to work on, a file to seal, a sealed
// file to open, or a file that is there but cannot be read, which can be neither.
enum class FileKind {
    NoFile,
    Plain,
    Sealed,
    Unreadable,
};

struct Classification {
    FileKind kind = FileKind::NoFile;
    // The system's reason (errno) for a file that cannot be read, and for no file where the path
    // could not be followed for another reason than nothing standing at it (a name too long, a
    // loop of links, a folder that may not be entered); 0 otherwise.
    int error = 0;
};

// No file for an empty path, a path holding a NUL (the system would end it there and name
// another file), and anything that is not a regular file after following links. A regular file's
// first 8 bytes decide between plain and sealed. Never throws.
Classification classify(const std::string& path);

} // namespace kolvex
