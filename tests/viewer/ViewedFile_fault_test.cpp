// A read that fails while a file is viewed, made to fail through libfiu's POSIX wrappers, which
// the test runs preloaded.
#include "support/TestFiles.h"
#include "viewer/ViewedFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fiu-control.h>
#include <fiu.h>
#include <gtest/gtest.h>
#include <string>

namespace kolvex {
namespace {

bool wrappersLoaded() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "fiu_posix_preload") != nullptr;
}

class ViewedFileFaultTest : public test::TempFolder {
protected:
    void SetUp() override {
        if (!wrappersLoaded()) {
            GTEST_SKIP() << "needs libfiu's POSIX wrappers preloaded (LD_PRELOAD)";
        }
        test::TempFolder::SetUp();
        fiu_init(0);
    }

    void TearDown() override {
        fiu_disable("posix/io/rw/pread");
        test::TempFolder::TearDown();
    }
};

// A block that cannot be read is not shown, and the file stays unreadable with the reason; what
// was read before stays shown.
TEST_F(ViewedFileFaultTest, AFailedReadLeavesWhatWasReadAndTheReason) {
    const std::size_t size = ViewedFile::kWholeLimit + 4 * ViewedFile::kBlockSize;
    const std::string content = test::allBytes(size);
    test::writeFile(file("big.bin"), content);
    ViewedFile viewed(file("big.bin").string());
    const std::string first(viewed.piece(0));
    ASSERT_EQ(first.size(), ViewedFile::kBlockSize);

    ASSERT_EQ(fiu_enable("posix/io/rw/pread", 1, reinterpret_cast<void*>(std::intptr_t{EIO}), 0),
              0);
    EXPECT_TRUE(viewed.piece(size - 1).empty());
    fiu_disable("posix/io/rw/pread");
    EXPECT_EQ(viewed.state(), ViewedFile::State::Unreadable);
    EXPECT_EQ(viewed.readError(), EIO);
    EXPECT_EQ(viewed.check(), ViewedFile::State::Unreadable);
    EXPECT_EQ(viewed.piece(0), first);
    EXPECT_TRUE(viewed.piece(size - 1).empty());
    char byte = 0;
    EXPECT_EQ(viewed.read(0, &byte, 1), 0u);
}

} // namespace
} // namespace kolvex
