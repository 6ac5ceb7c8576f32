// Real races, for a bounded number of rounds: a link retargeted in a loop by another process
// while a file is sealed or opened through it, and two processes at work on one file at once.
#include "SameBytes.h"
#include "container/Sealing.h"
#include "files/FileError.h"
#include "support/FixedClock.h"
#include "support/TestFiles.h"

#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::sameBytes;
using test::writeFile;
using Names = std::set<std::string>;

const test::FixedClock kClock({21, 12, 2026, 85634.53f});
const std::string kFirstPassword = "first";
const std::string kSecondPassword = "second";

// The names in the folder, without the links that the mover is about to rename over the file and
// without that file, which a listing made during a rename may miss.
Names settledNames(const fs::path& folder) {
    Names names = test::entries(folder);
    std::erase_if(names, [](const std::string& name) { return name.starts_with("next-"); });
    names.erase("f");
    return names;
}

class RaceTest : public test::TempFolder {
protected:
    std::string sealedOf(const std::string& plain, const std::string& password) {
        const fs::path path = file("source");
        writeFile(path, plain);
        EXPECT_EQ(sealFile(path, password, kClock), Outcome::Done);
        std::string sealed = readFile(path);
        fs::remove(path);
        return sealed;
    }
};

// What a process did: its outcome, or -1 for a file error. On one thread each: the race is
// between the processes.
int operate(const std::string& operation, const std::string& path, const std::string& password) {
    try {
        return static_cast<int>(operation == "seal" ? sealFile(path, password, kClock, {}, 1)
                                                    : openSealedFile(path, password, {}, 1));
    } catch (const FileError&) {
        return -1;
    }
}

TEST_F(RaceTest, ALinkRetargetedInALoopNeverMixesTwoFiles) {
    const std::string first = test::allBytes(30000);
    const std::string second = std::string(20000, 'b');
    const std::string firstSealed = sealedOf(first, kFirstPassword);
    const std::string secondSealed = sealedOf(second, kFirstPassword);
    const fs::path link = file("f");
    const pid_t mover = ::fork();
    if (mover == 0) { // points the link at one file, then the other, until it is stopped
        for (long i = 0;; ++i) {
            const std::string next = (dir_ / ("next-" + std::to_string(i))).string();
            if (::symlink(i % 2 == 0 ? "a" : "b", next.c_str()) != 0 ||
                ::rename(next.c_str(), link.c_str()) != 0) {
                ::_exit(1);
            }
            ::usleep(
                50); // often enough to fall between any two steps, not so often as to starve them
        }
    }
    ASSERT_GT(mover, 0);
    std::map<std::string, int> counts;
    for (const std::string operation : {"seal", "open"}) {
        const bool sealing = operation == "seal";
        for (int round = 0; round < 60; ++round) {
            SCOPED_TRACE(operation + " round " + std::to_string(round));
            writeFile(file("a"), sealing ? first : firstSealed);
            writeFile(file("b"), sealing ? second : secondSealed);
            const int outcome = operate(operation, link.string(), kFirstPassword);
            const std::string a = readFile(file("a"));
            const std::string b = readFile(file("b"));
            const bool aChanged = !sameBytes(a, sealing ? first : firstSealed);
            const bool bChanged = !sameBytes(b, sealing ? second : secondSealed);
            if (outcome == static_cast<int>(Outcome::Done)) {
                // Exactly the file that was read got what was made of it.
                EXPECT_NE(aChanged, bChanged);
                EXPECT_TRUE(!aChanged || sameBytes(a, sealing ? firstSealed : first));
                EXPECT_TRUE(!bChanged || sameBytes(b, sealing ? secondSealed : second));
                ++counts[aChanged ? operation + " a" : operation + " b"];
            } else {
                // The name missed for a moment during a rename over it (the kernel's lookup
                // races with it): reported as not found, and nothing changed.
                EXPECT_EQ(outcome, -1);
                EXPECT_FALSE(aChanged || bChanged);
                ++counts[operation + " refused"];
            }
            EXPECT_EQ(settledNames(dir_), (Names{"a", "b"}));
        }
    }
    ::kill(mover, SIGKILL);
    ::waitpid(mover, nullptr, 0);
    for (const auto& [what, count] : counts) {
        std::cout << what << ": " << count << "\n";
    }
}

// Two processes started at once on one file: one seals it and the other finds it locked, sealed
// already or changed; never sealed twice, never one password's seal undone by the other.
TEST_F(RaceTest, TwoAtOnceOnOneFileNeverSealTwiceOrUndoEachOther) {
    const std::string plain = test::allBytes(100000);
    const std::string sealed = sealedOf(plain, kFirstPassword);
    const fs::path path = file("f");
    std::map<std::string, int> counts;
    struct Pair {
        const char* first;
        const char* second;
        bool startSealed;
    };
    for (const Pair pair : {Pair{"seal", "seal", false}, Pair{"open", "seal", true}}) {
        for (int round = 0; round < 30; ++round) {
            SCOPED_TRACE(std::string(pair.first) + " and " + pair.second + ", round " +
                         std::to_string(round));
            writeFile(path, pair.startSealed ? sealed : plain);
            int go[2];
            ASSERT_EQ(::pipe(go), 0);
            pid_t children[2];
            const char* operations[2] = {pair.first, pair.second};
            const std::string* passwords[2] = {&kFirstPassword, &kSecondPassword};
            for (int i = 0; i < 2; ++i) {
                children[i] = ::fork();
                if (children[i] == 0) {
                    ::close(go[1]);
                    char start;
                    (void)::read(go[0], &start, 1); // both wait for the closing of the pipe
                    ::_exit(operate(operations[i], path.string(), *passwords[i]) + 1);
                }
            }
            ::close(go[0]);
            ::close(go[1]);
            int outcomes[2];
            for (int i = 0; i < 2; ++i) {
                int status = 0;
                ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
                ASSERT_TRUE(WIFEXITED(status));
                outcomes[i] = WEXITSTATUS(status) - 1;
            }
            const std::string held = readFile(path);
            std::string report = std::string(outcomeName(Outcome(outcomes[0]))) + "+" +
                                 outcomeName(Outcome(outcomes[1]));
            ++counts[std::string(pair.first) + "/" + pair.second + ": " + report];
            const int done = static_cast<int>(Outcome::Done);
            if (pair.startSealed) {
                // Opened, or sealed again only after it was opened: never a seal of a seal.
                EXPECT_TRUE(outcomes[0] == done || outcomes[1] != done) << report;
                if (outcomes[1] == done) {
                    EXPECT_TRUE(sameBytes(held, sealedOf(plain, kSecondPassword))) << report;
                } else {
                    EXPECT_TRUE(sameBytes(held, outcomes[0] == done ? plain : sealed)) << report;
                }
            } else {
                // One seal; the other refused, and the file opens with the first's password.
                ASSERT_EQ((outcomes[0] == done) + (outcomes[1] == done), 1) << report;
                const int refused = outcomes[0] == done ? outcomes[1] : outcomes[0];
                EXPECT_TRUE(refused == static_cast<int>(Outcome::Busy) ||
                            refused == static_cast<int>(Outcome::AlreadySealed) ||
                            refused == static_cast<int>(Outcome::Changed))
                    << report;
                EXPECT_TRUE(sameBytes(
                    held, sealedOf(plain, outcomes[0] == done ? kFirstPassword : kSecondPassword)))
                    << report;
            }
            EXPECT_EQ(test::entries(dir_), Names{"f"});
        }
    }
    for (const auto& [what, count] : counts) {
        std::cout << what << " " << count << "\n";
    }
}

} // namespace
} // namespace kolvex
