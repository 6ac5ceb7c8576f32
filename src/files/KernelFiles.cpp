/*
 * Recognises, by the magic number that fstatfs reports, the file systems whose files the kernel
 * makes up on reading. The number belongs to the file system, so all files on one mount get the
 * same answer.
 */
#include "files/KernelFiles.h"

#include <linux/magic.h>
#include <sys/statfs.h>

namespace kolvex {
namespace {

// Not in every kernel's headers.
constexpr unsigned long kConfigFs = 0x62656570;
constexpr unsigned long kFuseControl = 0x65735543;

} // namespace

bool madeByKernel(int fd) {
    struct statfs system {};
    if (::fstatfs(fd, &system) != 0) {
        return false;
    }
    // The cast gives the signed f_type the type of the constants.
    switch (static_cast<unsigned long>(system.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case SECURITYFS_MAGIC:
    case TRACEFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
    case kConfigFs:
    case kFuseControl:
        return true;
    default:
        return false;
    }
}

} // namespace kolvex
