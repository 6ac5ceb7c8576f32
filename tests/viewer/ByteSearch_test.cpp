/*
 * Checks that ByteSearch finds the offset of a byte pattern within a range, forwards with next and
 * backwards with previous, and gives nullopt when there is none. The fixture writes a fresh large
 * file before each of its tests, which then open it, or a small one of their own, as a ViewedFile.
 * The last test needs no file: it searches a HeldText whose gaps are laid out by hand.
 */
#include "support/TestFiles.h"
#include "viewer/ByteSearch.h"
#include "viewer/HeldText.h"
#include "viewer/ViewedFile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace kolvex {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

class ByteSearchTest : public test::TempFolder {
protected:
    // A file read block by block, with "Привет" (Windows-1251) across the first MiB boundary,
    // "пРИВЕТ" across the second and "ПРИВЕТ" at the very end.
    void SetUp() override {
        test::TempFolder::SetUp();
        // Being above kWholeLimit is what keeps the file from being held whole, so matches really
        // do cross pieces.
        content_.assign(ViewedFile::kWholeLimit + 2 * kMiB, 'x');
        static_assert(ViewedFile::kWholeLimit < 2 * kMiB);
        place(kMiB - 3, "\xCF\xF0\xE8\xE2\xE5\xF2");
        place(2 * kMiB - 2, "\xEF\xD0\xC8\xC2\xC5\xD2");
        place(content_.size() - 6, "\xCF\xD0\xC8\xC2\xC5\xD2");
        test::writeFile(file("big.txt"), content_);
    }

    void place(std::uint64_t at, const std::string& codes) {
        // Replaces as many bytes as it inserts, so the size and the offsets placed earlier stay
        // valid.
        content_.replace(at, codes.size(), codes);
    }

    std::string content_;
};

TEST_F(ByteSearchTest, FindsMatchesAcrossPiecesForwardAndBackward) {
    const ViewedFile viewed(file("big.txt").string());
    const std::uint64_t size = viewed.size();
    const ByteSearch exact("\xCF\xF0\xE8\xE2\xE5\xF2", ByteSearch::Case::Exact);
    EXPECT_EQ(exact.next(viewed, 0, size), kMiB - 3);
    // Starts one past the only exact match: the two later spellings differ in case and must not
    // count.
    EXPECT_EQ(exact.next(viewed, kMiB - 2, size), std::nullopt);
    EXPECT_EQ(exact.next(viewed, 0, kMiB - 3), std::nullopt);
    EXPECT_EQ(exact.previous(viewed, 0, size), kMiB - 3);

    const ByteSearch anyCase("\xCF\xF0\xE8\xE2\xE5\xF2", ByteSearch::Case::Ignored);
    EXPECT_EQ(anyCase.next(viewed, kMiB - 2, size), 2 * kMiB - 2);
    EXPECT_EQ(anyCase.previous(viewed, 0, size), size - 6);
    // The range's end is exclusive: a match starting right at it is passed over for the one
    // before.
    EXPECT_EQ(anyCase.previous(viewed, 0, size - 6), 2 * kMiB - 2);
    EXPECT_EQ(anyCase.previous(viewed, 0, 2 * kMiB - 2), kMiB - 3);
    EXPECT_EQ(anyCase.previous(viewed, 0, kMiB - 3), std::nullopt);
    EXPECT_EQ(anyCase.next(viewed, size - 6, size), size - 6);
    EXPECT_EQ(anyCase.next(viewed, size - 5, size), std::nullopt);

    // Nearly every offset starts a partial match here, but no y ever follows.
    EXPECT_EQ(ByteSearch("xxxy", ByteSearch::Case::Exact).next(viewed, 0, size), std::nullopt);
    EXPECT_EQ(ByteSearch("", ByteSearch::Case::Exact).next(viewed, 0, size), std::nullopt);
}

// The view text is searched: a code 0 among the first 5000 bytes is found as code 1.
TEST_F(ByteSearchTest, SearchesTheViewText) {
    // 5006 bytes: the 0 at offset 2 is shown as 1, while the last, at 5005, lies past the first
    // 5000 and stays 0.
    test::writeFile(file("zeros.bin"),
                    std::string("ab\0cd", 5) + std::string(5000, 'x') + std::string("\0", 1));
    const ViewedFile viewed(file("zeros.bin").string());
    EXPECT_EQ(
        ByteSearch(std::string("b\1c"), ByteSearch::Case::Exact).next(viewed, 0, viewed.size()),
        1u);
    EXPECT_EQ(
        ByteSearch(std::string("b\0c", 3), ByteSearch::Case::Exact).next(viewed, 0, viewed.size()),
        std::nullopt);
    EXPECT_EQ(ByteSearch(std::string("x\0", 2), ByteSearch::Case::Exact)
                  .previous(viewed, 0, viewed.size()),
              5004u);
}

TEST_F(ByteSearchTest, FindsNothingOnceTheFileChanged) {
    const ViewedFile viewed(file("big.txt").string());
    test::fs::resize_file(file("big.txt"), test::fs::file_size(file("big.txt")) - 1);
    // These two codes are still in the file at size - 6, as only the last byte was cut. Finding
    // nothing therefore comes from the read noticing the change, without a call to check().
    EXPECT_EQ(ByteSearch("\xCF\xD0", ByteSearch::Case::Exact).next(viewed, 0, viewed.size()),
              std::nullopt);
    EXPECT_EQ(viewed.state(), ViewedFile::State::Changed);
}

// What a changed file held is searched run by run: a match between two runs is not known.
TEST(ByteSearchHeldTest, SearchesEachRunAndNothingBetween) {
    // The runs cover 10-14, 20-23 and 90-91. The "ab" at 13 and the "c" at 20 must not join into a
    // match.
    const HeldText held(100, {{10, "abcab"}, {20, "cabc"}, {90, "ab"}});
    const ByteSearch abc("abc", ByteSearch::Case::Exact);
    EXPECT_EQ(abc.next(held, 0, 100), 10u);
    EXPECT_EQ(abc.next(held, 11, 100), 21u);
    EXPECT_EQ(abc.next(held, 22, 100), std::nullopt);
    EXPECT_EQ(abc.next(held, 0, 10), std::nullopt);
    EXPECT_EQ(abc.previous(held, 0, 100), 21u);
    EXPECT_EQ(abc.previous(held, 0, 21), 10u);
    EXPECT_EQ(abc.previous(held, 11, 21), std::nullopt);
    EXPECT_EQ(ByteSearch("b", ByteSearch::Case::Exact).previous(held, 0, 100), 91u);
    EXPECT_EQ(ByteSearch("B", ByteSearch::Case::Ignored).next(held, 92, 100), std::nullopt);
    EXPECT_FALSE(held.whole());
    EXPECT_TRUE(HeldText(4, {{0, "abcd"}}).whole());
}

} // namespace
} // namespace kolvex
