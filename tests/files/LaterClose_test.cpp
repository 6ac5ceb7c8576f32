/*
 * Hands both ends of 50 pipes to closeLater and checks, after finishClosing, that none of the 100
 * descriptors is open.
 */
#include "files/LaterClose.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace kolvex {
namespace {

TEST(LaterCloseTest, EveryDescriptorHandedOverIsClosedOnceFinished) {
    std::vector<int> fds;
    for (int i = 0; i < 50; ++i) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        fds.insert(fds.end(), {ends[0], ends[1]});
    }
    // Handed over only once all pipes exist: a number freed earlier could be reused and seem open.
    for (const int fd : fds) {
        closeLater(fd);
    }
    finishClosing();
    for (const int fd : fds) {
        errno = 0;
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << fd;
        EXPECT_EQ(errno, EBADF) << fd;
    }
}

} // namespace
} // namespace kolvex
