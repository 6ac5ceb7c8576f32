#include "cipher/Armour.h"
#include "files/FileError.h"
#include "format/SealedFormat.h"
#include "format/SealedReader.h"
#include "support/TestFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kolvex {
namespace {

using test::readFile;
using test::writeFile;

TEST(SealedFormat, SizesFollowTheArmourAndTheLines) {
    struct Row {
        std::uint64_t content;
        std::uint64_t sealed;
    };
    // 52 bytes fill one body line of exactly 70 characters, 53 need a second line of 1, and 105
    // fill two lines with no empty line after them.
    const Row rows[] = {{0, 28}, {1, 30}, {2, 31}, {3, 32}, {52, 98}, {53, 101}, {105, 170}};
    for (const Row& row : rows) {
        EXPECT_EQ(sealedFileSize(row.content), row.sealed) << row.content;
    }
}

TEST(SealedFormat, BodyLengthGivesContentSize) {
    struct Row {
        std::uint64_t body;
        std::uint64_t content;
    };
    // A length of 4k + 1 has a last character that stands for no code.
    const Row rows[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {70, 52}, {71, 53}};
    for (const Row& row : rows) {
        EXPECT_EQ(contentSize(row.body), row.content) << row.body;
    }
}

// Opening's progress counts towards the body length it reads off the file's size: exact for
// every size that sealing gives, a body line's end never counted as characters.
TEST(SealedFormat, BodyLengthOfASealedSizeIsTheArmoursLength) {
    for (std::uint64_t content = 0; content <= 3 * armour::kUnitCodes + 1; ++content) {
        EXPECT_EQ(bodyLengthOfSize(sealedFileSize(content)), armour::stretchedLength(content))
            << content;
    }
    // Cut within the header or its line end: no body at all.
    for (const std::uint64_t size : {std::uint64_t{0}, std::uint64_t{10}, kHeaderLength + 1}) {
        EXPECT_EQ(bodyLengthOfSize(size), 0u) << size;
    }
}

TEST(SealedFormat, HeaderIsSignatureSaltAndCheck) {
    const std::string header = composeHeader("SSSSSSSS", "QQQQQQQQ");
    EXPECT_EQ(header, "[Kolvex]SSSSSSSSQQQQQQQQ");
    EXPECT_EQ(header.size(), kHeaderLength);
    EXPECT_EQ(header.find("QQQQQQQQ"), kCheckDigestOffset);
}

class SignatureTest : public test::TempFolder {};

TEST_F(SignatureTest, FirstEightBytesDecide) {
    struct Row {
        const char* content;
        std::size_t size;
        bool sealed;
    };
    const Row rows[] = {
        {"[Kolvex]", 8, true},
        {"[Kolvex]not a sealed body at all", 32, true},
        {"[Kolvex]\0\xFF", 10, true},
        {"[kolvex]SSSSSSSSQQQQQQQQ", 24, false},
        {"[KOLVEX]", 8, false},
        {"[Kolve", 6, false},
        {"[Kolvex", 7, false},
        {" [Kolvex]", 9, false},
        {"", 0, false},
    };
    for (const Row& row : rows) {
        const auto path = file("f");
        writeFile(path, std::string(row.content, row.size));
        EXPECT_EQ(isSealed(path), row.sealed) << std::string(row.content, row.size);
    }
}

TEST_F(SignatureTest, WhatIsNoReadableRegularFileIsNotSealed) {
    EXPECT_FALSE(isSealed(file("missing")));
    EXPECT_FALSE(isSealed(dir_));
    EXPECT_FALSE(isSealed(""));

    // A FIFO must not hang the caller: it is not a regular file.
    const auto fifo = file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(isSealed(fifo));

    const auto link = file("link");
    std::filesystem::create_symlink(file("missing"), link);
    EXPECT_FALSE(isSealed(link));
}

TEST_F(SignatureTest, UnreadableFileIsNotSealed) {
    const auto path = file("locked");
    writeFile(path, "[Kolvex]SSSSSSSSQQQQQQQQ\r\n\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    test::handOver(dir_);
    test::handOver(path);
    test::Unprivileged unprivileged;
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) {
        GTEST_SKIP() << "a file of mode 000 stays readable for this user";
    }
    EXPECT_FALSE(isSealed(path));
}

class ReaderTest : public test::TempFolder {
protected:
    // The header and the whole body of a file of this content.
    std::pair<std::string, std::string> parse(const std::string& content) {
        const auto path = file("sealed");
        writeFile(path, content);
        SealedReader reader(path);
        std::string body;
        std::string chunk;
        while (reader.readBody(chunk, 5) > 0) {
            body += chunk;
        }
        return {reader.header(), body};
    }
};

TEST_F(ReaderTest, LineEndsAndLineLengths) {
    const std::string h = "[Kolvex]SSSSSSSSQQQQQQQQ";
    struct Row {
        const char* name;
        std::string content;
        std::string header;
        std::string body;
    };
    const Row rows[] = {
        {"crlf", h + "\r\nabcdefg\r\nhij\r\n", h, "abcdefghij"},
        {"lf only", h + "\nabcdefg\nhij\n", h, "abcdefghij"},
        {"cr only", h + "\rabcdefg\rhij\r", h, "abcdefghij"},
        {"mixed", h + "\r\nab\ncd\ref\r\n", h, "abcdef"},
        {"empty lines after the body", h + "\r\nabc\r\n\r\n\n\r\r\n", h, "abc"},
        {"no line end at the end", h + "\r\nabc", h, "abc"},
        {"header line alone", h + "\r\n", h, ""},
        {"header without its line end", h, h, ""},
        // A header that lost its line end: the rest of the line begins the body.
        {"joined to the body", h + "abcd\r\nefg\r\n", h, "abcdefg"},
        {"short first line", "[Kolvex]short\r\nabc\r\n", "[Kolvex]short", "abc"},
        {"empty first line", "\r\nabc\r\n", "", "abc"},
        {"empty file", "", "", ""},
    };
    for (const Row& row : rows) {
        const auto [header, body] = parse(row.content);
        EXPECT_EQ(header, row.header) << row.name;
        EXPECT_EQ(body, row.body) << row.name;
    }
}

TEST_F(ReaderTest, ChunksJoinAcrossBufferAndLineBoundaries) {
    // Far more than the reader's 64 KiB buffer. Lines of 7 put a CR last in the first buffer and
    // its LF first in the next; lines of 61 cut the buffers inside a line.
    std::string body;
    for (std::size_t i = 0; i < 200000; ++i) {
        body.push_back(static_cast<char>(';' + i % 64));
    }
    for (const std::size_t width : {std::size_t{7}, std::size_t{61}}) {
        std::string content = "[Kolvex]SSSSSSSSQQQQQQQQ\r\n";
        for (std::size_t i = 0; i < body.size(); i += width) {
            content += body.substr(i, width) + "\r\n";
        }
        const auto path = file("sealed");
        writeFile(path, content);
        SealedReader reader(path);
        std::string joined;
        std::string chunk;
        while (const std::size_t got = reader.readBody(chunk, 4096)) {
            EXPECT_EQ(got, chunk.size());
            EXPECT_TRUE(got == 4096 || joined.size() + got == body.size());
            joined += chunk;
        }
        EXPECT_TRUE(joined == body) << width;
    }
}

TEST_F(ReaderTest, MissingFileOrFolderThrows) {
    EXPECT_THROW(SealedReader{file("missing")}, FileError);
    EXPECT_THROW(SealedReader{dir_}, FileError);
}

} // namespace
} // namespace kolvex
