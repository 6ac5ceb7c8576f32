// Every system call of sealing and of opening made to fail in turn, in a driver process: once at
// the n-th call, and from the n-th call on, for every n until the operation makes fewer calls.
#include "DriverTest.h"
#include "SameBytes.h"
#include "runtime/FileError.h"
#include "support/TestFiles.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <sys/xattr.h>
#include <tuple>
#include <utility>

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using test::DriverPlan;
using test::DriverRun;
using test::fileError;
using test::readFile;
using test::sameBytes;
using test::writeFile;
using Step = FileError::Step;

int step(Step s) {
    return static_cast<int>(s);
}

using test::kindName;

class FaultInjectionTest : public test::DriverTest {
protected:
    DriverRun drive(const std::string& operation, DriverPlan plan) const {
        plan.named = named();
        return test::drive(operation, path_.string(), plan);
    }

    DriverRun drive(DriverPlan plan) const {
        return drive(std::get<0>(GetParam()), std::move(plan));
    }

    // The former content again, with an extended attribute where the file system keeps them,
    // so that copying attributes has calls to fail too.
    void reset() const {
        writeFile(path_, former_);
        (void)::setxattr(path_.c_str(), "user.kolvex", "x", 1, 0);
    }

    // What every run must show, whatever failed: an outcome that tells the truth about the file,
    // the file holding all of its former or all of its new bytes, and nothing beside it.
    void expectIntact(const DriverRun& run, bool descriptorsCount) const {
        const bool done = run.outcome == "Done" || run.outcome == "DoneNotDurable";
        EXPECT_TRUE(sameBytes(readFile(path_), done ? new_ : former_)) << run.outcome;
        EXPECT_EQ(entries(), std::set<std::string>{"f"}) << run.outcome;
        if (descriptorsCount) {
            EXPECT_EQ(run.leakedDescriptors, 0) << run.outcome;
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Kinds, FaultInjectionTest,
                         ::testing::Combine(::testing::Values("seal", "open"), ::testing::Bool()),
                         kindName);

TEST_P(FaultInjectionTest, EveryCallFailingInTurnIsReportedAndLeavesTheFormerBytes) {
    struct Row {
        const char* point;
        int error;
        // A failure that changes nothing the operation relies on: a close of a descriptor only
        // read from, the open that only asks for the immutable flag. It may still end in Done.
        bool mayNotMatter;
    };
    const Row rows[] = {
        {"posix/io/oc/open", EACCES, true},  {"posix/io/oc/close", EIO, true},
        {"posix/io/rw/read", EIO, false},    {"posix/io/rw/write", ENOSPC, false},
        {"posix/io/sync/fsync", EIO, false}, {"posix/io/dir/rename", EACCES, false},
        {"kolvex/io/linkat", ENOSPC, false}, {"kolvex/io/fchmod", EPERM, false},
        {"kolvex/io/fchown", EIO, false},    {"kolvex/io/listxattr", EIO, false},
        {"kolvex/io/getxattr", EIO, false},  {"kolvex/io/fsetxattr", ENOSPC, false},
        {"kolvex/io/stat", EIO, false},      {"kolvex/io/fstat", EIO, false},
        {"kolvex/io/statvfs", EIO, false},   {"kolvex/io/faccessat", EACCES, false},
        {"kolvex/io/ioctl", EIO, false},     {"kolvex/io/realpath", EIO, false},
    };
    long injected = 0;
    std::string counts;
    for (const Row& row : rows) {
        for (const std::string action : {"once", "from"}) {
            long n = 1;
            for (;; ++n) {
                SCOPED_TRACE(std::string(row.point) + " " + action + " from call " +
                             std::to_string(n));
                reset();
                const DriverRun run = drive({action, row.point, n, row.error});
                if (run.calls < n) { // nothing failed: the operation went through
                    EXPECT_EQ(run.outcome, "Done");
                    expectIntact(run, true);
                    break;
                }
                ++injected;
                if (!row.mayNotMatter) {
                    EXPECT_NE(run.outcome, "Done");
                }
                // A close that the wrapper fails leaves its descriptor open.
                expectIntact(run, std::string(row.point) != "posix/io/oc/close");
            }
            counts += " " + std::string(row.point).substr(std::string(row.point).rfind('/') + 1) +
                      (action == "once" ? "=" : "/") + std::to_string(n - 1);
        }
    }
    std::cout << kindName({GetParam(), 0}) << ": " << injected << " injected failures, calls"
              << counts << "\n";
    RecordProperty("injected", std::to_string(injected));
}

// The two failures that save helpers commonly get wrong.
TEST_P(FaultInjectionTest, AShortWriteThenNoSpaceAndASyncFailingAfterEveryWrite) {
    long writes = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " cut short");
        reset();
        const DriverRun run = drive({"short", "posix/io/rw/write", n, ENOSPC});
        if (run.calls < n) {
            break;
        }
        ++writes;
        EXPECT_EQ(run.outcome, fileError(step(Step::Write), ENOSPC));
        expectIntact(run, true);
    }
    EXPECT_GE(writes, 2);

    reset();
    const DriverRun run = drive({"once", "posix/io/sync/fsync", 1, EIO});
    EXPECT_EQ(run.outcome, fileError(step(Step::Sync), EIO));
    expectIntact(run, true);
}

} // namespace
} // namespace kolvex
