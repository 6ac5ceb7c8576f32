// Sealing and opening killed at every system call in turn, on each kind of file system: the file
// holds all of its former or all of its new bytes afterwards, never a mix and never nothing; and
// the next run on it, the window's look at it or the operation itself, removes whatever the
// killed one left beside it and says so.
#include "DriverTest.h"
#include "SameBytes.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <iostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using test::DriverRun;
using test::readFile;
using test::sameBytes;
using test::writeFile;

using test::kindName;

class CrashTest : public test::DriverTest {
protected:
    void reset() const {
        for (const auto& entry : fs::directory_iterator(dir_)) {
            fs::remove(entry.path());
        }
        writeFile(path_, former_);
    }

    DriverRun drive(const std::string& operation, const std::string& action, long n) const {
        return test::drive(operation, path_.string(),
                           {action, "-", n, 0, named(), false, {}, noExchange()});
    }

    const std::string& plain() const { return sealing() ? former_ : new_; }
    const std::string& sealed() const { return sealing() ? new_ : former_; }
};

INSTANTIATE_TEST_SUITE_P(Kinds, CrashTest,
                         ::testing::Combine(::testing::Values("seal", "open"),
                                            ::testing::Values("unnamed", "named", "noexchange")),
                         kindName);

TEST_P(CrashTest, KilledAtAnyCallTheFileIsWholeAndTheNextRunRemovesWhatWasLeft) {
    const std::string operation = std::get<0>(GetParam());
    long points = 0;
    long leftBehind = 0;
    long newFrom = 0; // the first crash point after which the file held its new content
    long formerLeft = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("killed at call " + std::to_string(n));
        reset();
        const DriverRun run = drive(operation, "kill", n);
        if (!run.killed) {
            EXPECT_EQ(run.outcome, "Done");
            EXPECT_TRUE(sameBytes(readFile(path_), new_));
            EXPECT_EQ(entries(), std::set<std::string>{"f"});
            EXPECT_LT(run.calls, n);
            break;
        }
        ++points;
        const std::string held = readFile(path_);
        ASSERT_TRUE(held == former_ || held == new_) << held.size() << " bytes";
        // One rename makes the change: before it the former content, after it the new.
        if (held == new_ && newFrom == 0) {
            newFrom = n;
        }
        EXPECT_EQ(held == new_, newFrom != 0);
        // What a crash leaves beside the file: at most the new file under its hidden name (an
        // unnamed one gets that name only once it is complete, closed and on disk), or, in the
        // two calls from the exchange to its removal (its check and the removal), the former file.
        std::set<std::string> beside = entries();
        beside.erase("f");
        ASSERT_LE(beside.size(), 1u);
        std::string report;
        if (!beside.empty()) {
            ++leftBehind;
            const std::string name = *beside.begin();
            report = " removed " + name;
            EXPECT_EQ(name.rfind(".f.kolvex-", 0), 0u) << name;
            const std::string left = readFile(dir_ / name);
            if (held == new_) {
                EXPECT_FALSE(noExchange());
                EXPECT_TRUE(sameBytes(left, former_));
                ++formerLeft;
            } else if (named()) {
                EXPECT_TRUE(sameBytes(left, new_.substr(0, left.size())));
            } else {
                EXPECT_TRUE(sameBytes(left, new_));
            }
        }

        // The next run: every other time the window's look at the path, otherwise the operation
        // that the file now offers. Either leaves the file alone and nothing beside it.
        const bool look = n % 2 == 0;
        const bool nowSealed = held == sealed();
        const std::string next = look ? "tidy" : nowSealed ? "open" : "seal";
        const DriverRun after = drive(next, "none", 0);
        EXPECT_EQ(after.outcome, (look ? "Tidied" : "Done") + report) << next;
        EXPECT_EQ(entries(), std::set<std::string>{"f"}) << next;
        const std::string& expected = look ? held : nowSealed ? plain() : sealed();
        EXPECT_TRUE(sameBytes(readFile(path_), expected)) << next;
    }
    EXPECT_GT(newFrom, 0);
    EXPECT_LE(formerLeft, 2);
    std::cout << kindName({GetParam(), 0}) << ": " << points << " crash points, new content from "
              << newFrom << ", a hidden new file left by " << leftBehind - formerLeft
              << ", the former file by " << formerLeft << "; all removed by the next run\n";
    RecordProperty("crashPoints", std::to_string(points));
}

// Four files worked on side by side, as a batch is, killed at every call in turn: each file holds
// all of its former or all of its new bytes, and the next look at each removes what was left.
TEST_P(CrashTest, ABatchKilledAtAnyCallLeavesEveryFileWholeAndTheNextLookItsFolderClean) {
    const std::string operation = std::get<0>(GetParam());
    const std::vector<fs::path> files{path_, file("f2"), file("f3"), file("f4")};
    const std::set<std::string> names{"f", "f2", "f3", "f4"};
    long points = 0;
    long leftBehind = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("killed at call " + std::to_string(n));
        reset();
        for (const fs::path& each : files) {
            writeFile(each, former_);
        }
        const DriverRun run = drive("batch-" + operation, "kill", n);
        if (!run.killed) {
            ASSERT_EQ(run.outcome, "Done");
            for (const fs::path& each : files) {
                EXPECT_TRUE(sameBytes(readFile(each), new_)) << each;
            }
            EXPECT_EQ(entries(), names);
            break;
        }
        ++points;
        for (const fs::path& each : files) {
            const std::string held = readFile(each);
            ASSERT_TRUE(held == former_ || held == new_) << each << ": " << held.size() << " bytes";
        }
        leftBehind += entries().size() > names.size() ? 1 : 0;
        for (const fs::path& each : files) {
            EXPECT_EQ(test::drive("tidy", each.string(), {"none", "-", 0, 0, named()})
                          .outcome.substr(0, 6),
                      "Tidied");
        }
        EXPECT_EQ(entries(), names);
    }
    std::cout << kindName({GetParam(), 0}) << ": a batch of four killed at " << points
              << " points, something left beside the files at " << leftBehind
              << "; all removed by the next look\n";
}

} // namespace
} // namespace kolvex
