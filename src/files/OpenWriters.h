#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kolvex {

// A process that has a file open for writing.
struct FileWriter {
    pid_t pid = 0;
    std::string program; // its name as the system keeps it, empty when it cannot be read
};

// The processes whose descriptors this user may see (their own, or every one for root) that
// have the file (device and inode) open for writing or for reading and writing. Those of other
// users are not seen. Never throws for what it cannot look at: that is passed over.
std::vector<FileWriter> writersOf(dev_t device, ino_t inode);

} // namespace kolvex
