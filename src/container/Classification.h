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

// What is asked of a file: to seal it, to open it, or what its content offers (a plain file
// sealed, a sealed one opened).
enum class FileAction {
    Fitting,
    Seal,
    Open,
};

// Whether a file of the kind is sealed, rather than opened, when the action is asked of it.
bool seals(FileAction action, FileKind kind);

// Whether the action is the wrong one for a file of the kind: a sealed file to seal, a plain one
// to open. A path that names neither is not unfit: it names no file to work on.
bool unfit(FileAction action, FileKind kind);

// No file for an empty path, a path holding a NUL (the system would end it there and name
// another file), and anything that is not a regular file after following links. A regular file's
// first 8 bytes decide between plain and sealed. Never throws.
Classification classify(const std::string& path);

} // namespace kolvex
