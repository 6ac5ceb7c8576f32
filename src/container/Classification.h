#pragma once

#include <string>

namespace kolvex {

// What a path names, as the main window offers it: nothing to work on, a file to seal, or a
// sealed file to open.
enum class FileKind {
    NoFile,
    Plain,
    Sealed,
};

// No file for an empty path, a path holding a NUL (the system would end it there and name
// another file), and anything that is not a regular file after following links. A regular file
// that cannot be read is plain; otherwise its first 8 bytes decide. Never throws.
FileKind classify(const std::string& path);

} // namespace kolvex
