/*
 * Checks which kind classify gives a path: no file, a plain file or a sealed one. A table pairs
 * each expected kind with a function that gives the path, and a loop runs them one after another
 * in a single temporary folder. A second test takes read permission away from a sealed file,
 * classifies it with reduced rights, then restores reading and classifies it again.
 */
#include "container/Classification.h"
#include "support/TestFiles.h"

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
        // Building the table creates nothing; the loop calls this once for its row. All rows share
        // one folder, so each needs entry names of its own, and "missing" and "nothing" must stay
        // unused.
        std::function<std::string()> path; // makes what the path names
        FileKind expected;
    };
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
             // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function
             // returning a string cannot do.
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
        const std::string path = row.path();
        EXPECT_EQ(classify(path), row.expected) << row.what;
    }
}

// Found but not readable: the signature test counts it as not sealed, so it is a plain file.
TEST_F(ClassificationTest, UnreadableFileIsPlain) {
    const auto path = file("locked");
    writeFile(path, "[Kolvex]SSSSSSSSQQQQQQQQ\r\n\r\n");
    // Only after writing, since mode 000 would also keep an ordinary user from writing the
    // content.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    test::handOver(dir_);
    test::handOver(path);
    {
        const test::Unprivileged unprivileged;
        // AT_EACCESS asks with the effective user, the one that opening a file goes by; a plain
        // access check would use the real one.
        if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) {
            GTEST_SKIP() << "a file of mode 000 stays readable for this user";
        }
        EXPECT_EQ(classify(path), FileKind::Plain);
    }
    // Readable again, it is what it is: only the failing read made it plain.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The content starts with the whole signature, so the mode is all that differs between the two
    // results.
    EXPECT_EQ(classify(path), FileKind::Sealed);
}

} // namespace
} // namespace kolvex
