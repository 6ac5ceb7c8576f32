/*
 * Checks that a reader gives back exactly the measured bytes, and throws FileChanged when the
 * file's length no longer matches. Both tests write a file in the fixture's temporary folder and
 * drain it through readAll. The second changes the file between a first read and that draining, so
 * the exception has to come from a later read.
 */
#include "files/FileChanged.h"
#include "files/InputFile.h"
#include "support/TestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace kolvex {
namespace {

using test::allBytes;
using test::writeFile;

class InputFileTest : public test::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        path_ = (dir_ / "file").string();
    }

    // Everything the reader gives, in pieces of the given size.
    static std::string readAll(InputFile& file, std::size_t piece) {
        std::string content;
        std::string buffer(piece, '\0');
        // A read of 0 ends the loop, so piece must be above zero; a short read is fine, as only
        // the bytes got are appended.
        while (const std::size_t got = file.read(buffer.data(), buffer.size())) {
            content.append(buffer, 0, got);
        }
        return content;
    }

    std::string path_;
};

TEST_F(InputFileTest, ReadsExactlyTheMeasuredBytesInAnyPieces) {
    const std::string content = allBytes(3 * std::size_t{4096});
    writeFile(path_, content);
    // The 12288 bytes in pieces of 5000 end with 2288, and a buffer one byte too large must still
    // get only the content.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}, std::size_t{5000},
                                    content.size(), content.size() + 1}) {
        InputFile file(path_);
        EXPECT_EQ(readAll(file, piece), content) << piece;
    }
    EXPECT_EQ(readWholeFile(path_), content);
}

// A file cut or grown after it was measured is read neither in part nor beyond: it has changed.
// Through a descriptor, each reader reads from the start and the measured size holds for all.
TEST_F(InputFileTest, AFileCutOrGrownMeanwhileHasChanged) {
    const std::string content = allBytes(10000);
    struct Case {
        const char* what;
        std::size_t readFirst;
        std::function<void()> change;
    };
    // In the second case 1000 bytes remain after the first 6000; in the last all 10000 are read
    // already, so only the read that would report the end can notice the extra byte.
    const Case cases[] = {
        {"cut before reading", 0, [&] { ASSERT_EQ(::truncate(path_.c_str(), 5000), 0); }},
        {"cut while reading", 6000, [&] { ASSERT_EQ(::truncate(path_.c_str(), 7000), 0); }},
        {"cut to nothing", 1, [&] { ASSERT_EQ(::truncate(path_.c_str(), 0), 0); }},
        {"grown", 100, [&] { writeFile(path_, content + "more"); }},
        {"grown by a byte at the end", 10000, [&] { writeFile(path_, content + "x"); }},
    };
    for (const Case& c : cases) {
        writeFile(path_, content);
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (const bool throughDescriptor : {false, true}) {
            writeFile(path_, content);
            InputFile file =
                throughDescriptor ? InputFile(fd, content.size(), path_) : InputFile(path_);
            std::string buffer(c.readFirst, '\0');
            ASSERT_EQ(file.read(buffer.data(), buffer.size()), c.readFirst);
            c.change();
            EXPECT_THROW(readAll(file, 4096), FileChanged) << c.what;
        }
        ::close(fd);
    }
}

} // namespace
} // namespace kolvex
