#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace kolvex::test {

// A small tmpfs of its own on a folder, so that a full disk happens for real, for as long as it
// lives. Mounting needs root; where it cannot be had, unavailable() says why.
class SmallDisk {
public:
    // Mounts on the existing folder with tmpfs's options, for example "size=1m".
    SmallDisk(std::filesystem::path folder, const char* options) : folder_(std::move(folder)) {
        if (::geteuid() != 0) {
            unavailable_ = "mounting a small tmpfs needs root";
        } else if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) {
            unavailable_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (unavailable_.empty()) {
            EXPECT_EQ(::umount2(folder_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when the disk is mounted.
    const std::string& unavailable() const { return unavailable_; }

private:
    std::filesystem::path folder_;
    std::string unavailable_;
};

} // namespace kolvex::test
