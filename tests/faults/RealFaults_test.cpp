// Faults that the kernel itself reports, not injected ones: a full disk, a folder made read-only
// or moved away while a file is sealed or opened, a file replaced by a folder, a file that another
// program holds open.
#include "Driver.h"
#include "DriverInput.h"
#include "SameBytes.h"
#include "container/Sealing.h"
#include "files/FileError.h"
#include "files/LaterClose.h"
#include "format/SealedFormat.h"
#include "support/IdleWriter.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using test::DriverPlan;
using test::DriverRun;
using test::readFile;
using test::sameBytes;
using test::writeFile;
using Names = std::set<std::string>;

using test::kDriverClock;
const std::string& kPassword = test::kDriverPassword;

// The file holds its new content: replaced, or replaced with the former file left beside it.
bool done(const std::string& outcome) {
    return outcome.starts_with("Done") || outcome.starts_with("FileError RemoveFormer");
}

// The file in a folder of its own, "box", with its former and its new content for sealing and
// for opening.
class RealFaultTest : public test::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        box_ = file("box");
        fs::create_directory(box_);
    }

    void TearDown() override {
        disk_.reset();
        TempFolder::TearDown();
    }

    // A small disk of its own in the box; false when it cannot be had here.
    bool mountSmallDisk(const char* options) {
        disk_.emplace(box_, options);
        return disk_->unavailable().empty();
    }

    // Seals the plain content once with the driver, for the former content of the openings.
    void makeContents(std::size_t size) {
        plain_ = test::allBytes(size);
        writeFile(box_ / "f", plain_);
        ASSERT_EQ(test::drive("seal", (box_ / "f").string(), {"none"}).outcome, "Done");
        sealed_ = readFile(box_ / "f");
        fs::remove(box_ / "f");
    }

    const std::string& former(const std::string& operation) const {
        return operation == "seal" ? plain_ : sealed_;
    }
    const std::string& renewed(const std::string& operation) const {
        return operation == "seal" ? sealed_ : plain_;
    }

    // Runs the operation with the action at every call in turn until it finishes before the
    // action's call; check sees each run in which the action happened. Returns their number.
    long sweep(const std::string& operation, DriverPlan plan, const std::function<void()>& reset,
               const std::function<void(const DriverRun&)>& check) {
        for (plan.n = 1;; ++plan.n) {
            SCOPED_TRACE(operation + ": " + plan.action + " at call " + std::to_string(plan.n));
            reset();
            const DriverRun run = test::drive(operation, (box_ / "f").string(), plan);
            if (run.calls < plan.n) {
                EXPECT_EQ(run.outcome, "Done");
                return plan.n - 1;
            }
            check(run);
        }
    }

    fs::path box_;
    std::optional<test::SmallDisk> disk_;
    std::string plain_;
    std::string sealed_;
};

TEST_F(RealFaultTest, NoInodeLeftFailsWithNoSpaceAndKeepsTheFile) {
    if (!mountSmallDisk("size=1m,nr_inodes=16")) {
        GTEST_SKIP() << "mounting a small tmpfs needs root and support";
    }
    const std::string sealed = [&] {
        writeFile(box_ / "f", "content");
        EXPECT_EQ(sealFile(box_ / "f", kPassword, kDriverClock), Outcome::Done);
        finishClosing(); // the former file's inode free before the rest are taken
        return readFile(box_ / "f");
    }();
    for (int i = 0;; ++i) { // every inode taken
        const std::string name = (box_ / ("taken" + std::to_string(i))).string();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            ASSERT_EQ(errno, ENOSPC);
            break;
        }
        ::close(fd);
    }
    const Names before = test::entries(box_);
    for (const std::string& content : {std::string("content"), sealed}) {
        writeFile(box_ / "f", content);
        try {
            (void)(content == sealed ? openSealedFile(box_ / "f", kPassword)
                                     : sealFile(box_ / "f", kPassword, kDriverClock));
            ADD_FAILURE() << "reported success without an inode";
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.error(), ENOSPC);
            EXPECT_EQ(failure.step(), FileError::Step::Create);
        }
        EXPECT_TRUE(sameBytes(readFile(box_ / "f"), content));
        EXPECT_EQ(test::entries(box_), before);
    }
}

TEST_F(RealFaultTest, TheDiskFillingUpAtAnyCallLeavesTheFormerOrTheNewContent) {
    if (!mountSmallDisk("size=4m")) {
        GTEST_SKIP() << "mounting a small tmpfs needs root and support";
    }
    makeContents((std::size_t{1} << 20) + 1001);
    for (const bool named : {false, true}) {
        for (const std::string operation : {"seal", "open"}) {
            long failed = 0;
            const long calls = sweep(
                operation, {"fill", "-", 0, 0, named},
                [&] {
                    fs::remove(box_ / "filler");
                    writeFile(box_ / "f", former(operation));
                },
                [&](const DriverRun& run) {
                    failed += done(run.outcome) ? 0 : 1;
                    EXPECT_TRUE(sameBytes(readFile(box_ / "f"), done(run.outcome)
                                                                    ? renewed(operation)
                                                                    : former(operation)))
                        << run.outcome;
                    EXPECT_EQ(test::entries(box_), (Names{"f", "filler"})) << run.outcome;
                });
            // Full before the new content is complete: it cannot be written.
            EXPECT_GT(failed, 0);
            std::cout << operation << (named ? ", named" : "") << ": disk full at " << calls
                      << " calls in turn, " << failed << " failed\n";
        }
    }
}

// A folder taken away or made read-only by someone else while the operation runs.
TEST_F(RealFaultTest, TheFolderMovedAwayOrMadeReadOnlyAtAnyCall) {
    makeContents(100000);
    const bool root = ::geteuid() == 0;
    const fs::path gone = file("box.gone");
    for (const bool named : {false, true}) {
        for (const std::string operation : {"seal", "open"}) {
            for (const std::string action : {"vanish", "lock"}) {
                // Where the folder ends up, and what may be left in it: nothing can be removed
                // from a read-only folder, so a new file named before that stays.
                const fs::path folder = action == "vanish" ? gone : box_;
                long leftBehind = 0;
                const long calls = sweep(
                    operation, {action, "-", 0, 0, named, root && action == "lock"},
                    [&] {
                        std::error_code missing;
                        fs::permissions(box_, fs::perms::owner_all, missing);
                        fs::remove_all(box_);
                        fs::remove_all(gone);
                        fs::create_directory(box_);
                        writeFile(box_ / "f", former(operation));
                        test::handOver(dir_);
                        test::handOver(box_);
                        test::handOver(box_ / "f");
                    },
                    [&](const DriverRun& run) {
                        EXPECT_TRUE(sameBytes(readFile(folder / "f"), done(run.outcome)
                                                                          ? renewed(operation)
                                                                          : former(operation)))
                            << run.outcome;
                        Names beside = test::entries(folder);
                        beside.erase("f");
                        if (!beside.empty()) {
                            ++leftBehind;
                            // Never silently: the report names it.
                            EXPECT_TRUE(run.outcome.ends_with(" left")) << run.outcome;
                        }
                        if (action == "vanish" || beside.size() > 1) {
                            EXPECT_EQ(beside, Names{}) << run.outcome;
                        }
                        EXPECT_EQ(test::entries(dir_), (Names{folder.filename()})) << run.outcome;
                    });
                std::cout << operation << (named ? ", named" : "") << ": folder " << action
                          << " at " << calls << " calls in turn, a hidden new file left by "
                          << leftBehind << "\n";
            }
        }
    }
}

TEST_F(RealFaultTest, AFileReplacedByAFolderAfterItsClassificationIsLeftAlone) {
    makeContents(1000);
    const fs::path path = box_ / "f";
    for (const std::string& content : {plain_, sealed_}) {
        writeFile(path, content);
        const bool isSealedFile = isSealed(path);
        EXPECT_EQ(isSealedFile, content == sealed_);
        fs::remove(path);
        fs::create_directory(path);
        writeFile(path / "inside", content);
        EXPECT_THROW((void)(isSealedFile ? openSealedFile(path, kPassword)
                                         : sealFile(path, kPassword, kDriverClock)),
                     FileError);
        EXPECT_EQ(test::entries(path), Names{"inside"});
        EXPECT_TRUE(sameBytes(readFile(path / "inside"), content));
        EXPECT_EQ(test::entries(box_), Names{"f"});
        fs::remove_all(path);
    }
}

// Linux has no mandatory locks: a program that has the file open keeps its former content,
// reading or writing, and the operation tells the truth about the file at the path.
// A program that only reads keeps the former file; one that has it open for writing, idle during
// the work, would write to the former file afterwards: refused, and its later writes reach the
// file at the path.
TEST_F(RealFaultTest, AProgramHoldingTheFileOpenForWritingRefusesTheWork) {
    makeContents(100000);
    const fs::path path = box_ / "f";
    for (const std::string& content : {plain_, sealed_}) {
        const bool sealing = content == plain_;
        const auto work = [&] {
            return sealing ? sealFile(path, kPassword, kDriverClock)
                           : openSealedFile(path, kPassword);
        };
        writeFile(path, content);
        const int writer = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        EXPECT_EQ(work(), Outcome::OpenForWriting);
        EXPECT_TRUE(sameBytes(readFile(path), content));
        EXPECT_EQ(::pwrite(writer, "late", 4, 0), 4);
        EXPECT_TRUE(sameBytes(readFile(path), "late" + content.substr(4)));
        ::close(writer);

        writeFile(path, content);
        const int reader = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(reader, 0);
        EXPECT_EQ(work(), Outcome::Done);
        EXPECT_TRUE(sameBytes(readFile(path), sealing ? sealed_ : plain_));
        std::string seen(content.size() + 1, '\0');
        EXPECT_EQ(::pread(reader, seen.data(), seen.size(), 0),
                  static_cast<ssize_t>(content.size()));
        seen.resize(content.size());
        EXPECT_TRUE(sameBytes(seen, content));
        ::close(reader);
    }
}

// Another process with the file open for writing is named, shown without control codes; one that
// opens it for writing while the work runs breaks the lease, and the work is given up before the
// replacement, so that what it writes then stays in the file.
TEST_F(RealFaultTest, AWriterOfAnotherProcessIsNamedAndOneThatComesLaterStopsTheWork) {
    makeContents(100000);
    const fs::path path = box_ / "f";
    for (const std::string& content : {plain_, sealed_}) {
        const bool sealing = content == plain_;
        writeFile(path, content);
        test::IdleWriter holder(path, "kolvex\x1b[2Jw"); // a terminal's control codes in its name
        ASSERT_TRUE(holder.holding());
        std::vector<FileWriter> told;
        Progress progress;
        progress.writers = [&told](const std::vector<FileWriter>& writers) { told = writers; };
        const Outcome refused = sealing ? sealFile(path, kPassword, kDriverClock, progress)
                                        : openSealedFile(path, kPassword, progress);
        const pid_t holderPid = holder.pid();
        holder.letGo();
        EXPECT_EQ(refused, Outcome::OpenForWriting);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].pid, holderPid);
        EXPECT_EQ(told[0].program, "kolvex?[2Jw");
        EXPECT_TRUE(sameBytes(readFile(path), content));

        // A writer that comes while the work reads: tried without waiting, as it breaks the
        // lease at once; the work gives up and lets it go, and it then writes.
        int late = -1;
        progress = {};
        progress.report = [&](std::uint64_t, std::uint64_t) {
            if (late < 0) {
                late = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                EXPECT_LT(late, 0);
                EXPECT_EQ(errno, EWOULDBLOCK);
                late = 0;
            }
        };
        EXPECT_EQ(sealing ? sealFile(path, kPassword, kDriverClock, progress)
                          : openSealedFile(path, kPassword, progress),
                  Outcome::Changed);
        EXPECT_EQ(late, 0);
        EXPECT_TRUE(sameBytes(readFile(path), content));
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        EXPECT_EQ(::pwrite(writer, "late", 4, 0), 4);
        ::close(writer);
        EXPECT_TRUE(sameBytes(readFile(path), "late" + content.substr(4)));
    }
}

} // namespace
} // namespace kolvex
