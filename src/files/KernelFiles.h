#pragma once

namespace kolvex {

// Whether the open file is one that the kernel makes up as it is read (proc, sysfs, debugfs,
// cgroup, tracefs and the like), whose size says nothing of what reading gives. A file system
// that cannot be asked counts as an ordinary one.
bool madeByKernel(int fd);

} // namespace kolvex
