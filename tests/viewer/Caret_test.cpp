#include "support/TestFiles.h"
#include "viewer/Caret.h"
#include "viewer/ViewerDocument.h"

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace kolvex {
namespace {

std::unique_ptr<ViewerDocument> held(std::string text) {
    return std::make_unique<ViewerDocument>(
        std::make_unique<ViewedFile>(std::move(text), ViewedFile::InMemory{}));
}

// Where each move takes the cursor over line ends of all three kinds, tabs and the text's ends.
TEST(Caret, MovesOverLineEndsTabsAndTheTextsEnds) {
    const std::string crlf = "ab\r\ncd\r\n";                // lines "ab", "cd", ""
    const std::string tab = "\tx\n0123456789\n";            // the x at column 8
    const std::string mixed = "a\rb\nc";                    // a lone CR, then an LF
    const std::string ten = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9"; // line k at 2k
    const struct {
        const std::string& text;
        std::uint64_t cursor;
        CaretMove move;
        std::uint64_t expected;
    } cases[] = {
        {crlf, 2, CaretMove::Right, 4}, // CR LF is one step, both ways
        {crlf, 4, CaretMove::Left, 2},
        {crlf, 1, CaretMove::Right, 2},
        {crlf, 0, CaretMove::Left, 0},
        {crlf, 8, CaretMove::Right, 8},
        {crlf, 0, CaretMove::LineEnd, 2},
        {crlf, 5, CaretMove::LineStart, 4},
        {crlf, 5, CaretMove::TextEnd, 8},
        {crlf, 5, CaretMove::TextStart, 0},
        {crlf, 1, CaretMove::LineDown, 5},
        {crlf, 5, CaretMove::LineUp, 1},
        {crlf, 5, CaretMove::LineDown, 8}, // into a shorter line: its end
        {crlf, 1, CaretMove::LineUp, 0},   // up from the first line: the start
        {crlf, 8, CaretMove::LineDown, 8}, // down from the last: the end
        {mixed, 1, CaretMove::Right, 2},
        {mixed, 2, CaretMove::Left, 1},
        {mixed, 3, CaretMove::Right, 4},
        {tab, 1, CaretMove::LineDown, 11}, // the column past the tab's cells
        {tab, 9, CaretMove::LineUp, 0},    // a column within the tab: before it
        {tab, 12, CaretMove::LineUp, 2},   // past the line's end: at it
        {tab, 11, CaretMove::LineStart, 3},
        {ten, 2, CaretMove::PageDown, 8},
        {ten, 16, CaretMove::PageDown, 18}, // no further than the last line
        {ten, 18, CaretMove::PageUp, 12},
        {ten, 4, CaretMove::PageUp, 0},
        {ten, 18, CaretMove::LineDown, 19},
    };
    for (const auto& c : cases) {
        std::unique_ptr<ViewerDocument> text = held(c.text);
        ViewedLines::Reading reading;
        EXPECT_EQ(movedCursor(*text, c.cursor, c.move, 3, reading), c.expected)
            << "from " << c.cursor << " by move " << static_cast<int>(c.move) << " in "
            << testing::PrintToString(c.text);
        EXPECT_FALSE(reading.missingBlock);
    }
}

// A selection made by moving left of its anchor runs backwards: it still starts at the lower
// offset, and moving back over the anchor empties it there.
TEST(Caret, ASelectionRunsEitherWay) {
    std::unique_ptr<ViewerDocument> text = held("one\r\ntwo");
    ViewedLines::Reading reading;
    Caret caret{5, 5};
    caret.cursor = *movedCursor(*text, caret.cursor, CaretMove::Left, 1, reading);
    EXPECT_EQ(caret.start(), 3u);
    EXPECT_EQ(caret.end(), 5u);
    EXPECT_FALSE(caret.empty());
    caret.cursor = *movedCursor(*text, caret.cursor, CaretMove::Right, 1, reading);
    EXPECT_TRUE(caret.empty());
    EXPECT_EQ(caret.start(), 5u);
}

class CaretInAFileTest : public test::TempFolder {};

// Held to what is held, a move that needs a block not read yet says which, as a value of that
// question alone; the same move reading as needed, or once the block is kept, gives the answer.
TEST_F(CaretInAFileTest, AMoveHeldToWhatIsHeldReturnsTheBlockItLacks) {
    const std::uint64_t block = ViewedFile::kBlockSize;
    std::string content(static_cast<std::size_t>(ViewedFile::kWholeLimit + 3 * block), 'x');
    const std::uint64_t crlf = 5 * block + 10;
    content.replace(static_cast<std::size_t>(crlf), 2, "\r\n");
    test::writeFile(file("large.txt"), content);
    auto opened = std::make_unique<ViewedFile>(file("large.txt").string());
    ASSERT_FALSE(opened->held());
    ViewerDocument text(std::move(opened));
    text.file().piece(0);
    while (!text.linesComplete()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ViewedLines::Reading first = ViewedLines::heldOnly();
    movedCursor(text, crlf, CaretMove::Right, 1, first);
    EXPECT_EQ(first.missingBlock, 5u);
    // Nothing of it stays behind for the next question.
    ViewedLines::Reading second = ViewedLines::heldOnly();
    EXPECT_EQ(movedCursor(text, 0, CaretMove::Right, 1, second), 1u);
    EXPECT_FALSE(second.missingBlock);

    // Read as needed, the block is kept.
    ViewedLines::Reading asNeeded;
    EXPECT_EQ(movedCursor(text, crlf, CaretMove::Right, 1, asNeeded), crlf + 2);
    EXPECT_FALSE(asNeeded.missingBlock);
    ViewedLines::Reading kept = ViewedLines::heldOnly();
    EXPECT_EQ(movedCursor(text, crlf, CaretMove::Right, 1, kept), crlf + 2);
    EXPECT_FALSE(kept.missingBlock);
}

} // namespace
} // namespace kolvex
