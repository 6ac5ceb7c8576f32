// Another program at work on the file while it is sealed or opened, at every call of the
// operation in turn: writing it in place, renaming a new version over it, cutting it, locking it,
// or pointing the link that names it elsewhere. Whatever the moment, the other program's version
// is never undone: the file holds it, or what the operation made of it when the change came
// before the operation took the file; and the report says which.
#include "DriverTest.h"
#include "SameBytes.h"
#include "support/TestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <string>

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using test::DriverPlan;
using test::DriverRun;
using test::kindName;
using test::readFile;
using test::sameBytes;
using test::writeFile;
using Names = std::set<std::string>;

class OtherProgramTest : public test::DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // The other program's version: as long as the former one, so that only the times tell
        // a change in place; a plain file for sealing, a sealed one for opening.
        std::string plain = test::allBytes(former_.size());
        if (!sealing()) {
            plain = test::allBytes((std::size_t{1} << 20) + 1001);
        }
        for (char& c : plain) {
            c = static_cast<char>(c ^ 0x5a);
        }
        other_ = outside("other");
        writeFile(other_, plain);
        if (!sealing()) {
            ASSERT_EQ(test::drive("seal", other_.string(), {"none"}).outcome, "Done");
        }
        ASSERT_EQ(readFile(other_).size(), former_.size());
    }

    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(outsideFolder_, ignored);
        DriverTest::TearDown();
    }

    // A file outside the file's folder, so that the folder holds only what the run leaves.
    fs::path outside(const std::string& name) {
        if (outsideFolder_.empty()) {
            outsideFolder_ = dir_.string() + ".outside";
            fs::create_directory(outsideFolder_);
        }
        return outsideFolder_ / name;
    }

    // What the operation gives for the content from the start, and the file afterwards.
    std::pair<std::string, std::string> straight(const std::string& content) {
        writeFile(path_, content);
        const DriverRun run =
            test::drive(std::get<0>(GetParam()), path_.string(), {"none", "-", 0, 0, named()});
        return {run.outcome, readFile(path_)};
    }

    void reset() const {
        for (const auto& entry : fs::directory_iterator(dir_)) {
            fs::remove(entry.path());
        }
        writeFile(path_, former_);
    }

    // Runs the action at every call in turn; returns how often each outcome came.
    std::map<std::string, long> sweep(const std::string& action,
                                      const std::function<void()>& prepare,
                                      const std::function<void(const DriverRun&)>& check) {
        std::map<std::string, long> outcomes;
        for (long n = 1;; ++n) {
            SCOPED_TRACE(action + " at call " + std::to_string(n));
            prepare();
            const DriverRun run = test::drive(std::get<0>(GetParam()), path_.string(),
                                              {action, "-", n, 0, named(), false, other_});
            if (run.calls < n) {
                EXPECT_EQ(run.outcome, "Done");
                break;
            }
            ++outcomes[run.outcome];
            check(run);
            EXPECT_EQ(run.leakedDescriptors, 0) << run.outcome;
        }
        std::cout << kindName({GetParam(), 0}) << " " << action << ":";
        for (const auto& [outcome, count] : outcomes) {
            std::cout << " " << outcome << "=" << count;
        }
        std::cout << "\n";
        return outcomes;
    }

    fs::path other_;
    fs::path outsideFolder_;
};

INSTANTIATE_TEST_SUITE_P(Kinds, OtherProgramTest,
                         ::testing::Combine(::testing::Values("seal", "open"),
                                            ::testing::Values("unnamed", "named")),
                         kindName);

TEST_P(OtherProgramTest, AVersionSavedMeanwhileIsNeverUndone) {
    for (const std::string action : {"rewrite", "swap", "swapstuck", "truncate"}) {
        const std::string theirs = action == "truncate" ? std::string() : readFile(other_);
        // Named, not structured bindings, which clang 14 cannot capture.
        const auto straightRun = straight(theirs);
        const std::string& fromStart = straightRun.first;
        const std::string& madeFromTheirs = straightRun.second;
        const auto outcomes = sweep(
            action, [&] { reset(); },
            [&](const DriverRun& run) {
                const std::string held = readFile(path_);
                if (run.outcome.starts_with("FileError Restore")) {
                    // came out of the exchange and could not be put back: kept beside the new
                    // content under the name the report gives
                    EXPECT_EQ(run.outcome, "FileError Restore 5 left");
                    EXPECT_TRUE(sameBytes(held, new_));
                    const Names names = entries();
                    EXPECT_EQ(names.size(), 2u);
                    for (const std::string& name : names) {
                        if (name != "f") {
                            EXPECT_TRUE(sameBytes(readFile(dir_ / name), theirs)) << name;
                        }
                    }
                    return;
                }
                if (run.outcome == "Changed") {
                    EXPECT_TRUE(sameBytes(held, theirs));
                } else if (action == "swapstuck" && run.outcome == "FileError Rename 5") {
                    // changed before the operation took the file, whose exchange then failed
                    EXPECT_TRUE(sameBytes(held, theirs));
                } else if (run.outcome == fromStart && sameBytes(held, madeFromTheirs)) {
                    // changed before the operation took the file: it worked on their version
                } else {
                    // changed after the file was replaced: their version over the new one
                    EXPECT_EQ(run.outcome, "Done");
                    EXPECT_TRUE(sameBytes(held, theirs));
                }
                EXPECT_EQ(entries(), Names{"f"}) << run.outcome;
            });
        // The check before the replacement is what caught it, not luck.
        EXPECT_GT(outcomes.count("Changed") ? outcomes.at("Changed") : 0, 0) << action;
        if (action == "swapstuck") {
            EXPECT_EQ(outcomes.count("FileError Restore 5 left"), 1u);
        }
    }
}

TEST_P(OtherProgramTest, ALockHeldByAnotherProgramRefusesTheWork) {
    const auto outcomes = sweep(
        "flock", [&] { reset(); },
        [&](const DriverRun& run) {
            const std::string held = readFile(path_);
            if (run.outcome == "Busy") {
                EXPECT_TRUE(sameBytes(held, former_));
            } else {
                // locked too late: the operation held the file already, or it was replaced
                EXPECT_EQ(run.outcome, "Done");
                EXPECT_TRUE(sameBytes(held, new_));
            }
            EXPECT_EQ(entries(), Names{"f"}) << run.outcome;
        });
    EXPECT_GT(outcomes.count("Busy") ? outcomes.at("Busy") : 0, 0);
}

// Where the file system refuses leases (NFS, FUSE), the writers that can be seen under /proc tell:
// this test's own descriptor for writing refuses the work, and without it the work is done.
TEST_P(OtherProgramTest, WhereLeasesAreRefusedAWriterSeenUnderProcRefusesTheWork) {
    for (const int error : {EINVAL, EACCES}) {
        reset();
        const int writer = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        const DriverRun refused = test::drive(std::get<0>(GetParam()), path_.string(),
                                              {"from", "kolvex/io/lease", 1, error, named()});
        ::close(writer);
        EXPECT_EQ(refused.outcome, "OpenForWriting") << error;
        EXPECT_TRUE(sameBytes(readFile(path_), former_));
        const DriverRun done = test::drive(std::get<0>(GetParam()), path_.string(),
                                           {"from", "kolvex/io/lease", 1, error, named()});
        EXPECT_EQ(done.outcome, "Done") << error;
        EXPECT_TRUE(sameBytes(readFile(path_), new_));
    }
}

// The path is a link, pointed elsewhere while the operation runs: the file that was read is the
// file that is replaced, and the other one keeps every byte.
TEST_P(OtherProgramTest, ALinkPointedElsewhereMeanwhileChangesNothingButTheFileItFirstNamed) {
    const std::string theirs = readFile(other_);
    const fs::path first = dir_ / "first";
    const auto straightRun = straight(theirs);
    const std::string& fromStart = straightRun.first;
    const std::string& fromStartContent = straightRun.second;
    const auto outcomes = sweep(
        "relink",
        [&] {
            for (const auto& entry : fs::directory_iterator(dir_)) {
                fs::remove(entry.path());
            }
            writeFile(first, former_);
            writeFile(other_, theirs);
            fs::create_symlink(first, path_);
        },
        [&](const DriverRun& run) {
            EXPECT_EQ(fs::read_symlink(path_), other_);
            const std::string firstHeld = readFile(first);
            const std::string otherHeld = readFile(other_);
            if (sameBytes(firstHeld, former_)) { // pointed elsewhere before it was followed
                EXPECT_EQ(run.outcome, fromStart);
                EXPECT_TRUE(sameBytes(otherHeld, fromStartContent));
            } else {
                EXPECT_EQ(run.outcome, "Done");
                EXPECT_TRUE(sameBytes(firstHeld, new_));
                EXPECT_TRUE(sameBytes(otherHeld, theirs));
            }
            EXPECT_EQ(entries(), (Names{"f", "first"})) << run.outcome;
        });
    EXPECT_GT(outcomes.at("Done"), 1);
}

} // namespace
} // namespace kolvex
