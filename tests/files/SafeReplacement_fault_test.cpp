// System calls made to fail on purpose through libfiu's POSIX wrappers, which the test runs
// preloaded: each case fails the n-th call of one function with a chosen errno.
#include "files/FileError.h"
#include "files/SafeReplacement.h"
#include "support/TestFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fiu-control.h>
#include <fiu.h>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace kolvex {
namespace {

using test::allBytes;
using test::readFile;
using test::writeFile;
using Names = std::set<std::string>;
using Step = FileError::Step;

// How many times each failure point was reached, and which call of it fails (0: every one).
struct Point {
    int calls = 0;
    int failingCall = 0;
};
std::map<std::string, Point> points;

int countCalls(const char* name, int*, void**, unsigned int*) {
    Point& point = points[name];
    ++point.calls;
    return point.failingCall == 0 || point.calls == point.failingCall ? 1 : 0;
}

void failCall(const std::string& name, int call, int error) {
    // Enabling a point that is enabled already would leak libfiu's copy of its name.
    fiu_disable(name.c_str());
    points[name] = Point{0, call};
    ASSERT_EQ(fiu_enable_external(name.c_str(), 1, reinterpret_cast<void*>(std::intptr_t{error}), 0,
                                  countCalls),
              0);
}

bool wrappersLoaded() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "fiu_posix_preload") != nullptr;
}

// Run with unnamed new files where the file system makes them, and with named ones, which are
// what is made where it does not: the unnamed one is refused.
class SafeReplacementFaultTest : public test::TempFolder,
                                 public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        if (!wrappersLoaded()) {
            GTEST_SKIP() << "needs libfiu's POSIX wrappers preloaded (LD_PRELOAD)";
        }
        TempFolder::SetUp();
        ASSERT_EQ(fiu_init(0), 0);
        file_ = (dir_ / "file").string();
        writeFile(file_, "former");
        if (named()) {
            failCall("kolvex/io/tmpfile", 1, EOPNOTSUPP);
        }
    }

    void TearDown() override {
        for (const auto& [name, point] : points) {
            fiu_disable(name.c_str());
        }
        points.clear();
        TempFolder::TearDown();
    }

    static bool named() { return GetParam(); }

    std::string file_;
};

std::string newFileKind(const ::testing::TestParamInfo<bool>& param) {
    return param.param ? "Named" : "Unnamed";
}

INSTANTIATE_TEST_SUITE_P(NewFile, SafeReplacementFaultTest, ::testing::Values(false, true),
                         newFileKind);

TEST_P(SafeReplacementFaultTest, AFailureBeforeTheRenameThrowsAndLeavesOnlyTheFormerFile) {
    struct Case {
        const char* point;
        int call;
        int error;
        Step step;
    };
    const Case cases[] = {
        {"posix/io/rw/writev", 1, ENOSPC, Step::Write},
        {"posix/io/rw/writev", 2, EDQUOT, Step::Write}, // after a first, whole piece
        {"posix/io/sync/fsync", 1, EIO, Step::Sync},
        {"kolvex/io/renameat2", 1, EBUSY, Step::Rename},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.point) + " call " + std::to_string(c.call));
        if (named()) {
            failCall("kolvex/io/tmpfile", 1, EOPNOTSUPP);
        }
        failCall(c.point, c.call, c.error);
        try {
            SafeReplacement out(file_);
            const std::string content = allBytes(1048576 + 100);
            out.write(std::string_view(content).substr(0, 1048576)); // written at once
            out.write(std::string_view(content).substr(1048576));    // buffered until commit
            (void)out.commit();
            ADD_FAILURE() << "reported success";
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.step(), c.step);
            EXPECT_EQ(failure.error(), c.error);
            EXPECT_EQ(failure.path(), file_);
        }
        fiu_disable(c.point);
        EXPECT_EQ(readFile(file_), "former");
        EXPECT_EQ(entries(), Names{"file"});
    }
}

TEST_P(SafeReplacementFaultTest, ShortWritesAreCarriedOnToTheEnd) {
    // Every write cut short: in the middle of its first piece, or by whole pieces at random.
    for (const char* cut : {"kolvex/io/writev/short", "posix/io/rw/writev/reduce"}) {
        SCOPED_TRACE(cut);
        if (named()) {
            failCall("kolvex/io/tmpfile", 1, EOPNOTSUPP);
        }
        ASSERT_EQ(fiu_enable(cut, 1, nullptr, 0), 0);
        const std::string content = allBytes(3 * 1048576 + 7);
        const std::string_view all = content;
        // Pieces written together, an empty one among them, then one large piece, then a small
        // one that waits in the buffer until the commit.
        const std::string_view together[] = {all.substr(0, 40000), all.substr(40000, 0),
                                             all.substr(40000, 1), all.substr(40001, 65536)};
        SafeReplacement out(file_);
        out.write(together);
        out.write(all.substr(105537, std::size_t{2} << 20));
        out.write(all.substr(105537 + (std::size_t{2} << 20)));
        EXPECT_EQ(out.commit(), SafeReplacement::Committed::Durable);
        fiu_disable(cut);
        EXPECT_EQ(readFile(file_), content);
        EXPECT_EQ(entries(), Names{"file"});
    }
}

TEST_P(SafeReplacementFaultTest, AFailingSyncOfTheFolderMeansReplacedButNotConfirmed) {
    failCall("posix/io/sync/fsync", 3, EIO); // the first two are the new file's own
    SafeReplacement out(file_);
    out.write("new");
    EXPECT_EQ(out.commit(), SafeReplacement::Committed::NotDurable);
    EXPECT_EQ(points["posix/io/sync/fsync"].calls, 3);
    EXPECT_EQ(readFile(file_), "new");
    EXPECT_EQ(entries(), Names{"file"});
}

TEST_P(SafeReplacementFaultTest, ANamedNewFileShowsOnlyWhileItIsWritten) {
    {
        SafeReplacement out(file_);
        out.write(allBytes(1048576)); // one full buffer: the new file exists now
        const Names during = entries();
        if (named()) {
            ASSERT_EQ(during.size(), 2u);
            EXPECT_EQ(during.begin()->rfind(".file.kolvex-", 0), 0u) << *during.begin();
        } else {
            EXPECT_EQ(during, Names{"file"});
        }
    }
    EXPECT_EQ(readFile(file_), "former");
    EXPECT_EQ(entries(), Names{"file"});
}

// A file system without free-space figures: no check of the space before writing, which the
// writes' own errors then stand for, instead of refusing every file.
TEST_P(SafeReplacementFaultTest, NoFreeSpaceFiguresMeanNoCheckOfTheSpace) {
    constexpr std::uint64_t kHuge = std::uint64_t{1} << 62;
    EXPECT_EQ(SafeReplacement(file_).check(kHuge), SafeReplacement::Check::NoSpace);
    ASSERT_EQ(fiu_enable("kolvex/io/fstatvfs/none", 1, nullptr, 0), 0);
    points["kolvex/io/fstatvfs/none"] = Point{};
    EXPECT_EQ(SafeReplacement(file_).check(kHuge), SafeReplacement::Check::Ok);
    EXPECT_EQ(SafeReplacement(file_).check(0), SafeReplacement::Check::Ok);
}

} // namespace
} // namespace kolvex
