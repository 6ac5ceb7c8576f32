// Every system call of sealing and of opening made to fail in turn, in a driver process: once at
// the n-th call, and from the n-th call on, for every n until the operation makes fewer calls.
#include "DriverTest.h"
#include "SameBytes.h"
#include "files/FileError.h"
#include "support/TestFiles.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <iostream>
#include <linux/magic.h>
#include <string>
#include <sys/statfs.h>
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
        for (const auto& entry : fs::directory_iterator(dir_)) { // a file left by the run before
            fs::remove(entry.path());
        }
        writeFile(path_, former_);
        (void)::setxattr(path_.c_str(), "user.kolvex", "x", 1, 0);
    }

    // What every run must show, whatever failed: an outcome that tells the truth about the file,
    // the file holding all of its former or all of its new bytes, and nothing beside it; or, when
    // the former file could not be removed after the rename, exactly that file beside it.
    void expectIntact(const DriverRun& run, bool descriptorsCount) const {
        const bool formerLeft = run.outcome.starts_with("FileError RemoveFormer");
        const bool done = run.outcome.starts_with("Done") || formerLeft;
        EXPECT_TRUE(sameBytes(readFile(path_), done ? new_ : former_)) << run.outcome;
        std::set<std::string> beside = entries();
        beside.erase("f");
        if (formerLeft || run.outcome.ends_with(" left")) {
            ASSERT_EQ(beside.size(), 1u) << run.outcome;
            const fs::path left = dir_ / *beside.begin();
            EXPECT_EQ(left.filename().string().rfind(".f.kolvex-", 0), 0u) << left;
            if (formerLeft) {
                EXPECT_TRUE(sameBytes(readFile(left), former_)) << run.outcome;
            } else { // a named new file, readable by its owner alone
                EXPECT_EQ(fs::status(left).permissions(),
                          fs::perms::owner_read | fs::perms::owner_write);
            }
        } else {
            EXPECT_EQ(beside, std::set<std::string>{}) << run.outcome;
        }
        if (descriptorsCount) {
            EXPECT_EQ(run.leakedDescriptors, 0) << run.outcome;
        }
    }
};

// The new file is synced once, with its owner and attributes, before it takes the name; once
// more only for permission bits given after the rename, which its making did not give; then the
// folder.
TEST_P(FaultInjectionTest, EachSyncProtectsSomething) {
    for (const auto& [mode, syncs] : {std::pair{0600, 2L}, std::pair{0644, 3L}}) {
        SCOPED_TRACE(mode);
        reset();
        fs::permissions(path_, static_cast<fs::perms>(mode));
        // Failing a call that never comes, to count the calls of the point.
        const DriverRun run =
            drive({.action = "once", .point = "posix/io/sync/fsync", .n = 1000, .error = EIO});
        ASSERT_EQ(run.outcome, "Done");
        EXPECT_EQ(run.calls, syncs);
        EXPECT_EQ(static_cast<int>(fs::status(path_).permissions()), mode);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FaultInjectionTest,
                         ::testing::Combine(::testing::Values("seal", "open"),
                                            ::testing::Values("unnamed", "named")),
                         kindName);

// The new file's room is reserved ahead of its writing, so that the file system lays it out in
// few pieces: writing it without a reservation would go unnoticed otherwise.
TEST_P(FaultInjectionTest, TheNewFilesRoomIsReserved) {
    struct statfs system {};
    ASSERT_EQ(::statfs(dir_.c_str(), &system), 0);
    if (system.f_type == TMPFS_MAGIC) {
        GTEST_SKIP() << "the file system keeps files in memory: no room is reserved there";
    }
    reset();
    // Failing a call that never comes, to count the calls of the point.
    const DriverRun run =
        drive({.action = "once", .point = "kolvex/io/fallocate", .n = 1000, .error = ENOSPC});
    ASSERT_EQ(run.outcome, "Done");
    EXPECT_GE(run.calls, 1);
}

// Each failure is reported as what failed, with the system's reason: the outcomes that a row
// allows are the only true reports of that call failing (a failed close of a descriptor only read
// from changes nothing; a failed sync after the rename means not confirmed on disk).
TEST_P(FaultInjectionTest, EveryCallFailingInTurnIsReportedAsWhatFailedAndLeavesTheFormerBytes) {
    struct Row {
        const char* point;
        int error;
        std::set<std::string> reports;
        std::string mustSee = {}; // a report that some call of the point must give
    };
    const auto failed = [](std::initializer_list<Step> steps, int error) {
        std::set<std::string> reports;
        for (const Step s : steps) {
            reports.insert(fileError(s, error));
            reports.insert(fileError(s, error) + " left");
        }
        return reports;
    };
    std::set<std::string> opening =
        failed({Step::Resolve, Step::Open, Step::Create, Step::Close}, EACCES);
    // The folder opened for reading too, where it may be: else it cannot be synced.
    opening.insert({"Done", "DoneNotDurable"});
    // The new file's close stores it on some file systems: part of the commit, before the
    // rename. Any other close only ends reading.
    std::set<std::string> closing = failed({Step::Close}, EIO);
    closing.insert("Done");
    std::set<std::string> syncing = failed({Step::Sync}, EIO);
    syncing.insert("DoneNotDurable");
    const Row rows[] = {
        {"kolvex/io/openat", EACCES, opening},
        {"posix/io/oc/close", EIO, closing, fileError(Step::Close, EIO)},
        {"posix/io/rw/pread", EIO, failed({Step::Read}, EIO)},
        {"posix/io/rw/writev", ENOSPC, failed({Step::Write}, ENOSPC)},
        {"posix/io/sync/fsync", EIO, syncing},
        // Room that cannot be reserved is left to the writes.
        {"kolvex/io/fallocate", ENOSPC, {"Done"}},
        {"posix/io/rw/ftruncate", EIO, failed({Step::Write}, EIO)},
        {"kolvex/io/flock", ENOLCK, failed({Step::Lock}, ENOLCK)},
        {"kolvex/io/renameat2", EACCES, failed({Step::Rename}, EACCES)},
        {"kolvex/io/unlinkat", EACCES, failed({Step::Remove, Step::RemoveFormer}, EACCES)},
        {"kolvex/io/linkat", ENOSPC, failed({Step::Link}, ENOSPC)},
        {"kolvex/io/fchmod", EPERM, {"DoneAccessNotKept"}},
        {"kolvex/io/fchown", EIO, failed({Step::Owner}, EIO)},
        {"kolvex/io/flistxattr", EIO, failed({Step::Attributes}, EIO)},
        {"kolvex/io/fgetxattr", EIO, failed({Step::Attributes}, EIO)},
        {"kolvex/io/fsetxattr", ENOSPC, failed({Step::Attributes}, ENOSPC)},
        {"kolvex/io/fremovexattr", EIO, failed({Step::Attributes}, EIO)},
        {"kolvex/io/fstat", EIO, failed({Step::Status}, EIO)},
        {"kolvex/io/fstatat", EIO, failed({Step::Status}, EIO)},
        {"kolvex/io/fstatvfs", EIO, failed({Step::Status}, EIO)},
        {"kolvex/io/faccessat", EACCES, {"NotWritable"}},
        {"kolvex/io/ioctl", EIO, failed({Step::Status}, EIO)},
        // No lease (the file system refuses one) is left to the look under /proc, and its
        // release to the close; a lease that cannot be asked about fails the work.
        {"kolvex/io/lease",
         EIO,
         {"Done", fileError(Step::Status, EIO)},
         fileError(Step::Status, EIO)},
        // Threads that cannot be started: the work is done on fewer, down to the calling one.
        {"kolvex/thread/create", EAGAIN, {"Done"}},
    };
    long injected = 0;
    std::string counts;
    for (const Row& row : rows) {
        bool seen = row.mustSee.empty();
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
                EXPECT_TRUE(row.reports.contains(run.outcome)) << run.outcome;
                seen = seen || run.outcome == row.mustSee;
                // A close that the wrapper fails leaves its descriptor open.
                expectIntact(run, std::string(row.point) != "posix/io/oc/close");
            }
            counts += " " + std::string(row.point).substr(std::string(row.point).rfind('/') + 1) +
                      (action == "once" ? "=" : "/") + std::to_string(n - 1);
        }
        EXPECT_TRUE(seen) << row.point << " never gave " << row.mustSee;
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
        const DriverRun run = drive({"short", "posix/io/rw/writev", n, ENOSPC});
        if (run.calls < n) {
            break;
        }
        ++writes;
        EXPECT_EQ(run.outcome, fileError(Step::Write, ENOSPC));
        expectIntact(run, true);
    }
    EXPECT_GE(writes, 2);

    reset();
    const DriverRun run = drive({"once", "posix/io/sync/fsync", 1, EIO});
    EXPECT_EQ(run.outcome, fileError(Step::Sync, EIO));
    expectIntact(run, true);
}

// Reads that come back short without being at the end: carried on to the end, never taken for
// it, so the new content stands for all of the file.
TEST_P(FaultInjectionTest, ShortReadsAreReadOnToTheEnd) {
    for (int run = 0; run < 3; ++run) { // the wrapper shortens by random amounts
        reset();
        const DriverRun result = drive({"shortreads"});
        EXPECT_EQ(result.outcome, "Done");
        expectIntact(result, true);
    }
}

} // namespace
} // namespace kolvex
