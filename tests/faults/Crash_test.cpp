// Sealing and opening killed at every system call in turn: the file holds all of its former or
// all of its new bytes afterwards, never a mix and never nothing.
#include "DriverTest.h"
#include "SameBytes.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>
#include <iostream>
#include <string>
#include <tuple>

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
};

INSTANTIATE_TEST_SUITE_P(Kinds, CrashTest,
                         ::testing::Combine(::testing::Values("seal", "open"), ::testing::Bool()),
                         kindName);

TEST_P(CrashTest, KilledAtAnyCallTheFileHoldsItsFormerOrItsNewContent) {
    long points = 0;
    long leftBehind = 0;
    long newFrom = 0; // the first crash point after which the file held its new content
    long formerLeft = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("killed at call " + std::to_string(n));
        reset();
        const DriverRun run =
            test::drive(std::get<0>(GetParam()), path_.string(), {"kill", "-", n, 0, named()});
        if (!run.killed) {
            EXPECT_EQ(run.outcome, "Done");
            EXPECT_TRUE(sameBytes(readFile(path_), new_));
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
        // unnamed one gets that name only once it is complete and on disk), or, in the two calls
        // from the exchange to its removal (its check and the removal), the former file.
        std::set<std::string> beside = entries();
        beside.erase("f");
        ASSERT_LE(beside.size(), 1u);
        if (!beside.empty()) {
            ++leftBehind;
            const std::string name = *beside.begin();
            EXPECT_EQ(name.rfind(".f.kolvex-", 0), 0u) << name;
            const std::string left = readFile(dir_ / name);
            if (held == new_) {
                EXPECT_TRUE(sameBytes(left, former_));
                ++formerLeft;
            } else if (named()) {
                EXPECT_TRUE(sameBytes(left, new_.substr(0, left.size())));
            } else {
                EXPECT_TRUE(sameBytes(left, new_));
            }
        }
    }
    EXPECT_GT(newFrom, 0);
    EXPECT_LE(formerLeft, 2);
    std::cout << kindName({GetParam(), 0}) << ": " << points << " crash points, new content from "
              << newFrom << ", a hidden new file left by " << leftBehind - formerLeft
              << ", the former file by " << formerLeft << "\n";
    RecordProperty("crashPoints", std::to_string(points));
}

} // namespace
} // namespace kolvex
