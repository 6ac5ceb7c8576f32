#include "files/FileError.h"
#include "support/TestFiles.h"
#include "viewer/ViewedFile.h"
#include "viewer/ZeroCodes.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace kolvex {
namespace {

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() % 7 == 0 ? 0 : random());
    }
    return bytes;
}

std::string viewTextOf(std::string bytes) {
    replaceEarlyZeroCodes(0, bytes.data(), bytes.size());
    return bytes;
}

void append(const test::fs::path& path, const std::string& more) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << more;
}

TEST(ZeroCodes, CodesZeroAmongTheFirst5000BecomeCodeOneWhereverThePiecesSplit) {
    const std::string x4999(4999, 'x');
    const std::string x5000(5000, 'x');
    struct Case {
        std::string content;
        std::string expected;
    };
    const Case cases[] = {
        {"", ""},
        {std::string("\0a\0\0\1\2\xff", 7), std::string("\1a\1\1\1\2\xff", 7)},
        {x4999 + std::string("\0\0y\0", 4), x4999 + std::string("\1\0y\0", 4)},
        {x5000 + std::string("\0x\0", 3), x5000 + std::string("\0x\0", 3)},
        {std::string(6000, '\0'), std::string(5000, '\1') + std::string(1000, '\0')},
    };
    for (const Case& c : cases) {
        for (const std::size_t split : {0u, 1u, 4999u, 5000u, 5001u, 5999u}) {
            if (split > c.content.size()) {
                continue;
            }
            std::string text = c.content;
            replaceEarlyZeroCodes(0, text.data(), split);
            replaceEarlyZeroCodes(split, text.data() + split, text.size() - split);
            EXPECT_EQ(text, c.expected) << "split at " << split << " of " << c.content.size();
        }
    }
}

class ViewedFileTest : public test::TempFolder {};

// A file above the size held whole is read block by block; any stretch reads as the same stretch
// of the whole view text, also across block boundaries and with few blocks kept.
// A file the kernel makes up as it is read measures 0 or a page whatever it holds: shown as
// reading gives it, and intact while nothing changes.
TEST_F(ViewedFileTest, AFileTheKernelMakesUpShowsWhatReadingGives) {
    ViewedFile status("/proc/self/status");
    EXPECT_TRUE(status.held());
    EXPECT_GT(status.size(), 0u);
    EXPECT_EQ(std::string(status.piece(0).substr(0, 5)), "Name:");
    EXPECT_EQ(status.check(), ViewedFile::State::Intact);
}

TEST_F(ViewedFileTest, ReadsALargeFileBlockByBlockAsIfReadWhole) {
    const std::size_t size = ViewedFile::kWholeLimit + 3 * ViewedFile::kBlockSize + 1234;
    const std::string content = randomBytes(size, 1);
    const std::string expected = viewTextOf(content);
    test::writeFile(file("big.bin"), content);
    ViewedFile viewed(file("big.bin").string());
    ASSERT_EQ(viewed.size(), size);

    std::string pieced;
    while (pieced.size() < size) {
        const std::string_view piece = viewed.piece(pieced.size());
        ASSERT_FALSE(piece.empty()) << pieced.size();
        // Part of each piece only, so that the next one starts inside a block.
        pieced.append(piece.substr(0, piece.size() > 1000 ? piece.size() - 1000 : piece.size()));
    }
    EXPECT_TRUE(viewed.piece(size).empty());
    EXPECT_TRUE(pieced == expected);
    EXPECT_LE(viewed.memoryBytes(), ViewedFile::kCachedBlocks * (ViewedFile::kBlockSize + 64));

    for (const std::uint64_t offset :
         {std::uint64_t{0}, std::uint64_t{4990}, std::uint64_t{ViewedFile::kBlockSize - 7},
          std::uint64_t{size - 5}}) {
        std::string stretch(2 * ViewedFile::kBlockSize + 20, '?');
        stretch.resize(viewed.read(offset, stretch.data(), stretch.size()));
        EXPECT_TRUE(stretch == expected.substr(offset, stretch.size())) << offset;
        EXPECT_EQ(stretch.size(),
                  std::min<std::uint64_t>(size - offset, 2 * ViewedFile::kBlockSize + 20));
    }
    EXPECT_EQ(viewed.check(), ViewedFile::State::Intact);
}

// Once the file has changed, what was read before stays and nothing new is read.
// A file that only grows, as a log does, is followed: what was there stays, and what was added
// is read too, whether the file was held whole or is read block by block.
TEST_F(ViewedFileTest, FollowsAFileThatOnlyGrows) {
    for (const std::size_t size : {std::size_t{100000}, ViewedFile::kWholeLimit + 12345}) {
        std::string content = randomBytes(size, 2);
        test::writeFile(file("log"), content);
        ViewedFile viewed(file("log").string());
        const std::string first(viewed.piece(0));
        for (const std::string& more :
             {std::string("more\n"), std::string(ViewedFile::kBlockSize, 'm')}) {
            append(file("log"), more);
            content += more;
            EXPECT_EQ(viewed.check(), ViewedFile::State::Intact) << size;
            EXPECT_TRUE(viewed.grew());
            EXPECT_FALSE(viewed.held());
            ASSERT_EQ(viewed.size(), content.size());
            EXPECT_EQ(viewed.piece(0), first);
            std::string all(content.size(), '\0');
            ASSERT_EQ(viewed.read(0, all.data(), all.size()), all.size());
            EXPECT_TRUE(all == viewTextOf(content)) << size;
            std::string pieced;
            while (pieced.size() < content.size()) {
                const std::string_view piece = viewed.piece(pieced.size());
                ASSERT_FALSE(piece.empty()) << pieced.size() << " of " << content.size();
                pieced.append(piece);
            }
            EXPECT_TRUE(pieced == all);
        }
        // Grown while reading, with no check between: the read follows it too.
        append(file("log"), "last");
        content += "last";
        char last[4] = {};
        EXPECT_EQ(viewed.read(content.size() - 8 - 4, last, 4), 4u);
        EXPECT_EQ(viewed.size(), content.size());
    }
}

// Rewritten, cut, replaced or deleted: what is held stays, nothing more is read, and the size is
// the one last followed.
TEST_F(ViewedFileTest, StopsReadingAFileChangedOtherwise) {
    const std::size_t size = ViewedFile::kWholeLimit + ViewedFile::kBlockSize;
    const std::string content = randomBytes(size, 2);
    struct Change {
        const char* what;
        std::function<void(const test::fs::path&)> change;
        ViewedFile::State state;
    };
    const auto overwrite = [](const test::fs::path& path, std::size_t at) {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(at));
        out.put('!');
    };
    const Change changes[] = {
        {"rewritten in place", [&](const auto& path) { overwrite(path, size - 1); },
         ViewedFile::State::Changed},
        {"rewritten where held, and grown",
         [&](const auto& path) {
             overwrite(path, 10);
             append(path, "more");
         },
         ViewedFile::State::Changed},
        {"cut", [&](const auto& path) { test::fs::resize_file(path, size - 1); },
         ViewedFile::State::Changed},
        {"replaced",
         [&](const auto& path) {
             test::writeFile(file("other"), content + "more");
             test::fs::rename(file("other"), path);
         },
         ViewedFile::State::Changed},
        {"deleted", [](const auto& path) { test::fs::remove(path); }, ViewedFile::State::Gone},
    };
    for (const Change& change : changes) {
        test::writeFile(file("big.bin"), content);
        ViewedFile viewed(file("big.bin").string());
        const std::string first(viewed.piece(0));
        ASSERT_EQ(first, viewTextOf(content).substr(0, ViewedFile::kBlockSize));
        change.change(file("big.bin"));
        EXPECT_EQ(viewed.check(), change.state) << change.what;
        EXPECT_EQ(viewed.piece(0), first) << change.what;
        EXPECT_TRUE(viewed.piece(size - 10).empty()) << change.what;
        char byte = 0;
        EXPECT_EQ(viewed.read(size - 10, &byte, 1), 0u) << change.what;
        EXPECT_EQ(viewed.size(), size) << change.what;
        EXPECT_EQ(viewed.heldBytes(), ViewedFile::kBlockSize) << change.what;
    }
}

// After a change, the blocks kept are what can be shown: asking for others evicts none of them,
// the text ends where the last ends, and a copy holds them as runs of adjacent blocks.
TEST_F(ViewedFileTest, KeepsWhatItHeldOnceChanged) {
    constexpr std::size_t kBlock = ViewedFile::kBlockSize;
    const std::size_t size = (ViewedFile::kCachedBlocks + 2) * kBlock;
    const std::string content = randomBytes(size, 3);
    const std::string shown = viewTextOf(content);
    test::writeFile(file("big.bin"), content);
    ViewedFile viewed(file("big.bin").string());
    for (std::size_t block = 0; block < ViewedFile::kCachedBlocks; ++block) {
        // Block 1 left out: two runs.
        ASSERT_FALSE(
            viewed.piece((block == 1 ? ViewedFile::kCachedBlocks : block) * kBlock).empty());
    }
    EXPECT_EQ(viewed.readableEnd(), size);
    test::fs::resize_file(file("big.bin"), size - 1);
    EXPECT_EQ(viewed.check(), ViewedFile::State::Changed);
    EXPECT_EQ(viewed.readableEnd(), (ViewedFile::kCachedBlocks + 1) * kBlock);
    EXPECT_TRUE(viewed.piece(kBlock).empty());
    EXPECT_TRUE(viewed.piece(size - 1).empty());
    EXPECT_EQ(viewed.piece(0), std::string_view(shown).substr(0, kBlock));

    const HeldText held = viewed.heldText(viewed.readableEnd() - 10);
    EXPECT_EQ(held.size(), size);
    EXPECT_FALSE(held.whole());
    ASSERT_EQ(held.runs().size(), 2u);
    EXPECT_EQ(held.runs()[0].offset, 0u);
    EXPECT_EQ(held.runs()[0].bytes, shown.substr(0, kBlock));
    EXPECT_EQ(held.runs()[1].offset, 2 * kBlock);
    EXPECT_EQ(held.runs()[1].bytes,
              shown.substr(2 * kBlock, viewed.readableEnd() - 10 - 2 * kBlock));
    char bytes[4] = {};
    EXPECT_EQ(held.read(kBlock - 2, bytes, 4), 2u);
    EXPECT_EQ(held.read(kBlock, bytes, 4), 0u);
    EXPECT_EQ(held.read(2 * kBlock, bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), shown.substr(2 * kBlock, 4));
}

// The change is seen without a check when a read comes first, and through the path when another
// file takes the name.
TEST_F(ViewedFileTest, SeesAChangeThroughTheReadAndThroughThePath) {
    const std::size_t size = ViewedFile::kWholeLimit + ViewedFile::kBlockSize;
    test::writeFile(file("big.bin"), randomBytes(size, 3));
    {
        ViewedFile viewed(file("big.bin").string());
        std::fstream(file("big.bin"), std::ios::binary | std::ios::in | std::ios::out).put('!');
        EXPECT_TRUE(viewed.piece(size - 1).empty());
        EXPECT_EQ(viewed.state(), ViewedFile::State::Changed);
    }
    ViewedFile viewed(file("big.bin").string());
    test::writeFile(file("other.bin"), "other");
    test::fs::rename(file("other.bin"), file("big.bin"));
    EXPECT_EQ(viewed.check(), ViewedFile::State::Changed);
    // A path that names nothing any more: gone, not changed.
    ViewedFile removed(file("big.bin").string());
    test::fs::remove(file("big.bin"));
    EXPECT_EQ(removed.check(), ViewedFile::State::Gone);
}

// A small file is held whole: a later change is reported, and the whole content stays shown.
TEST_F(ViewedFileTest, HoldsASmallFileWhole) {
    const std::string content = randomBytes(100000, 4);
    test::writeFile(file("small.bin"), content);
    ViewedFile viewed(file("small.bin").string());
    test::writeFile(file("small.bin"), "changed");
    EXPECT_EQ(viewed.check(), ViewedFile::State::Changed);
    EXPECT_TRUE(viewed.piece(0) == viewTextOf(content));
    EXPECT_GE(viewed.memoryBytes(), content.size());
    EXPECT_LE(viewed.memoryBytes(), content.size() + 4096);
}

TEST_F(ViewedFileTest, FailsToOpenWhatIsNoFile) {
    EXPECT_THROW(ViewedFile(file("missing").string()), FileError);
    EXPECT_THROW(ViewedFile(dir_.string()), FileError);
}

} // namespace
} // namespace kolvex
