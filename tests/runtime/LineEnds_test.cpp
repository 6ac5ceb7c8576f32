#include "runtime/LineEnds.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace kolvex {
namespace {

// Every stop the finder makes through a text, one next() after another, as the line index and
// the sealed file's reader walk it.
std::vector<std::size_t> stops(const std::string& text, LineEndFinder::Tabs tabs) {
    LineEndFinder finder(text.data(), text.size(), tabs);
    std::vector<std::size_t> found;
    for (std::size_t i = finder.next(0); i < text.size(); i = finder.next(i + 1)) {
        found.push_back(i);
    }
    return found;
}

TEST(LineEndsTest, FindsCrLfAndTabsWhereverTheyStand) {
    using Tabs = LineEndFinder::Tabs;
    std::string text(100, 'x');
    // Around each sixteen-byte step, dense and sparse, at the very start and end.
    for (const std::size_t at :
         std::vector<std::size_t>{0, 1, 15, 16, 17, 31, 32, 33, 34, 60, 99}) {
        text[at] = at % 3 == 0 ? '\r' : at % 3 == 1 ? '\n' : '\t';
    }
    EXPECT_EQ(stops(text, Tabs::Found),
              (std::vector<std::size_t>{0, 1, 15, 16, 17, 31, 32, 33, 34, 60, 99}));
    EXPECT_EQ(stops(text, Tabs::Passed),
              (std::vector<std::size_t>{0, 1, 15, 16, 31, 33, 34, 60, 99}));
    EXPECT_EQ(stops(std::string(40, 'x'), Tabs::Found), std::vector<std::size_t>{});
    EXPECT_EQ(stops("", Tabs::Found), std::vector<std::size_t>{});
    // Codes above 127 are no line ends, nor is a code 0.
    EXPECT_EQ(firstLineEnd("\x8d\x8a\0\r", 4), 3u);
    EXPECT_EQ(firstLineEnd("abc", 3), 3u);
    EXPECT_TRUE(isLineEnd('\r') && isLineEnd('\n') && !isLineEnd('\t'));
    EXPECT_TRUE(isLineEnd(static_cast<unsigned char>('\n')));
}

// A finder asked again from further on, after a stop it skipped, still finds what follows.
TEST(LineEndsTest, AskedFromAnywhere) {
    std::string text(64, 'x');
    text[5] = '\n';
    text[9] = '\r';
    text[40] = '\t';
    LineEndFinder finder(text.data(), text.size(), LineEndFinder::Tabs::Found);
    EXPECT_EQ(finder.next(0), 5u);
    EXPECT_EQ(finder.next(7), 9u);
    EXPECT_EQ(finder.next(3), 5u);
    EXPECT_EQ(finder.next(10), 40u);
    EXPECT_EQ(finder.next(41), 64u);
}

} // namespace
} // namespace kolvex
