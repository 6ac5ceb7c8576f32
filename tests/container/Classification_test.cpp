/*
 * Checks classify() against real files in a temporary folder: which kind it gives for a path and
 * which system error it reports beside it. The table tests make or name a file for each row,
 * classify its path and compare the result with the row. The permission tests first set file
 * modes, then classify under test::Unprivileged, and skip when the modes do not bind the current
 * user.
 */
#include "container/Classification.h"
#include "support/TestFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvex {
namespace {

using test::writeFile;

class ClassificationTest : public test::TempFolder {};

TEST_F(ClassificationTest, WhatThePathNames) {
    struct Row {
        const char* what;
        std::function<std::string()> path; // makes what the path names
        FileKind expected;
    };
    // All rows share one folder, so each name is used by one row only; a reused name would
    // overwrite an earlier row's file.
    const auto made = [this](const char* name, const std::string& content) {
        writeFile(file(name), content);
        return file(name).string();
    };
    const Row rows[] = {
        {"empty path", [] { return std::string(); }, FileKind::NoFile},
        {"missing file", [this] { return file("missing").string(); }, FileKind::NoFile},
        {"folder", [this] { return dir_.string(); }, FileKind::NoFile},
        {"FIFO",
         [this] {
             // Opening a FIFO for reading in blocking mode waits for a writer, and none ever comes
             // here; a classification that did so would hang.
             EXPECT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
             return file("fifo").string();
         },
         FileKind::NoFile},
        {"link to nothing",
         [this] {
             std::filesystem::create_symlink(file("nothing"), file("dangling"));
             return file("dangling").string();
         },
         FileKind::NoFile},
        // The system would stop at the NUL and see the sealed file before it.
        {"NUL after a sealed file's name",
         [&] { return made("before-nul", "[Kolvex]") + std::string(1, '\0') + "x"; },
         FileKind::NoFile},
        {"plain file", [&] { return made("plain", "plain text\r\n"); }, FileKind::Plain},
        {"empty file", [&] { return made("empty", ""); }, FileKind::Plain},
        {"shorter than the signature", [&] { return made("short", "[Kolvex"); }, FileKind::Plain},
        {"signature in another case", [&] { return made("case", "[KOLVEX]x"); }, FileKind::Plain},
        {"the signature alone", [&] { return made("sig", "[Kolvex]"); }, FileKind::Sealed},
        {"sealed file", [&] { return made("sealed", "[Kolvex]anything"); }, FileKind::Sealed},
        {"link to a sealed file",
         [&] {
             std::filesystem::create_symlink(made("target", "[Kolvex]"), file("link"));
             return file("link").string();
         },
         FileKind::Sealed},
    };
    for (const Row& row : rows) {
        // Called once for each row: a second call would run mkfifo or create_symlink again on a
        // name that exists, and fail.
        const std::string path = row.path();
        EXPECT_EQ(classify(path).kind, row.expected) << row.what;
    }
}

// Found but not readable: a kind of its own, with the system's reason, neither plain nor sealed.
TEST_F(ClassificationTest, UnreadableFileIsItsOwnKind) {
    const auto path = file("locked");
    // The content starts with the signature, so the same bytes must give Sealed once the mode
    // allows reading; Unreadable therefore comes from the mode alone.
    writeFile(path, "[Kolvex]SSSSSSSSQQQQQQQQ\r\n\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    test::handOver(dir_);
    test::handOver(path);
    {
        const test::Unprivileged unprivileged;
        // AT_EACCESS asks with the effective ids, as an open does; plain access() would ask with
        // the real ones.
        if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) {
            GTEST_SKIP() << "a file of mode 000 stays readable for this user";
        }
        const Classification found = classify(path);
        EXPECT_EQ(found.kind, FileKind::Unreadable);
        EXPECT_EQ(found.error, EACCES);
    }
    // Readable again, it is what it is.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(classify(path).kind, FileKind::Sealed);
}

// A path that cannot be followed says why, where something else than nothing stands in the way.
TEST_F(ClassificationTest, APathThatCannotBeFollowedGivesTheSystemsReason) {
    // A relative target is resolved from the link's own folder, so the two links lead to each
    // other. The first can be made before its target exists.
    std::filesystem::create_symlink("loop-b", file("loop-a"));
    std::filesystem::create_symlink("loop-a", file("loop-b"));
    const auto closed = file("closed");
    std::filesystem::create_directory(closed);
    // Written before the mode changes: without the execute bit on the folder, an ordinary user
    // could not create a file in it.
    writeFile(closed / "inside", "plain");
    writeFile(file("plain"), "plain");
    ASSERT_EQ(::chmod(closed.c_str(), 0600), 0); // listed, never entered
    test::handOver(dir_);
    test::handOver(closed);
    const test::Unprivileged unprivileged;
    if (::faccessat(AT_FDCWD, closed.c_str(), X_OK, AT_EACCESS) == 0) {
        GTEST_SKIP() << "a folder of mode 0600 can be entered by this user";
    }
    struct Row {
        const char* what;
        std::string path;
        int error;
    };
    // The first row's name has 300 characters, above Linux's 255 for one name. The last two rows
    // fail in the system with ENOENT and ENOTDIR, yet expect 0: both just mean that no such file
    // is there.
    const Row rows[] = {
        {"a name longer than the system allows", file(std::string(300, 'n')).string(),
         ENAMETOOLONG},
        {"a loop of links", file("loop-a").string(), ELOOP},
        {"a folder that may not be entered", (closed / "inside").string(), EACCES},
        {"nothing there", file("missing").string(), 0},
        {"a file taken for a folder", (file("plain") / "f").string(), 0},
    };
    // The kind is NoFile in each row, so only the error tells them apart. EXPECT rather than
    // ASSERT lets a failing row still reach the chmod after the loop.
    for (const Row& row : rows) {
        const Classification found = classify(row.path);
        EXPECT_EQ(found.kind, FileKind::NoFile) << row.what;
        EXPECT_EQ(found.error, row.error) << row.what;
    }
    ASSERT_EQ(::chmod(closed.c_str(), 0700), 0); // its owner's again, so that it can be removed
}

} // namespace
} // namespace kolvex
