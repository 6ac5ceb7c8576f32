#include "support/TestFiles.h"
#include "viewer/LineIndex.h"
#include "viewer/LineIndexer.h"
#include "viewer/ViewedFile.h"
#include "viewer/ViewedLines.h"

#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace kolvex {
namespace {

// Where each line starts, the plain way.
std::vector<std::uint64_t> lineStartsOf(const std::string& text) {
    std::vector<std::uint64_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
            starts.push_back(i + 1);
        }
    }
    return starts;
}

void indexWhole(const ViewedFile& file, LineIndex& index) {
    const std::atomic<bool> stop{false};
    LineIndexer::scan(file, index, stop);
}

// Lines as the view counts them, however the text arrives in pieces (a CR LF split included).
TEST(LineIndex, FindsLineStartsWhereverTheTextIsSplit) {
    struct Case {
        std::string text;
        std::vector<std::uint64_t> starts;
        std::uint64_t widest;
    };
    const Case cases[] = {
        {"", {0}, 0},
        {"a\r\nb\nc\rd", {0, 3, 5, 7}, 1},
        {"\r\r\n", {0, 1, 3}, 0},
        {"a\n", {0, 2}, 1},
        {"\r", {0, 1}, 0},
        {"ab\tc\n\t\tx", {0, 5}, 17},
        // Longer than the sixteen bytes looked at in one step.
        {"0123456789abcdef0123\t\r\nx\tx\tx\tx\tx\tx\tx\tx\tx\tx\t\r", {0, 23, 44}, 80},
    };
    for (const Case& c : cases) {
        for (std::size_t split = 0; split <= c.text.size(); ++split) {
            LineIndex index;
            index.add(c.text.data(), split);
            index.add(c.text.data() + split, c.text.size() - split);
            index.finish();
            ViewedFile file(c.text, ViewedFile::InMemory{});
            ViewedLines lines(file, index);
            ASSERT_EQ(index.lineCount(), c.starts.size()) << c.text << " split " << split;
            for (std::size_t line = 0; line < c.starts.size(); ++line) {
                EXPECT_EQ(lines.lineStart(line), c.starts[line]) << c.text << " line " << line;
            }
            EXPECT_EQ(lines.lineStart(c.starts.size()), std::nullopt);
            EXPECT_EQ(index.widestColumns(), c.widest) << c.text;
        }
    }
}

// Short lines by the thousand and lines longer than a checkpoint's stretch: every line start and
// the line of every byte come out as a plain count gives them, in any order of asking.
TEST(LineIndex, LocatesEveryLineFromItsCheckpoint) {
    std::mt19937 random(5);
    std::string text;
    while (text.size() < (std::size_t{12} << 20)) {
        const auto kind = random() % 100;
        const std::size_t length = kind == 0 ? 200000 + random() % 100000 : random() % 40;
        text.append(length, 'x');
        text += kind % 3 == 0 ? "\r\n" : kind % 3 == 1 ? "\n" : "\r";
    }
    const std::vector<std::uint64_t> starts = lineStartsOf(text);
    ViewedFile file(text, ViewedFile::InMemory{});
    LineIndex index;
    indexWhole(file, index);
    ViewedLines lines(file, index);
    ASSERT_EQ(index.lineCount(), starts.size());
    for (std::size_t i = 0; i < 2000; ++i) {
        const std::size_t line = random() % starts.size();
        ASSERT_EQ(lines.lineStart(line), starts[line]) << line;
        const std::uint64_t offset = random() % text.size();
        const auto expected = static_cast<std::uint64_t>(
            std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin() - 1);
        ASSERT_EQ(lines.lineOf(offset), expected) << offset;
    }
    // A line's first byte, then the byte before it: the last line found is no guide then.
    for (std::size_t i = 0; i < 200; ++i) {
        const std::size_t line = 1 + random() % (starts.size() - 1);
        ASSERT_EQ(lines.lineOf(starts[line]), line);
        ASSERT_EQ(lines.lineOf(starts[line] - 1), line - 1);
    }
    // Upwards line by line, as a view scrolled up asks.
    for (std::size_t line = starts.size() - 1; line + 3000 > starts.size(); --line) {
        ASSERT_EQ(lines.lineStart(line), starts[line]) << line;
    }
    EXPECT_EQ(lines.lineOf(text.size()), starts.size() - 1);
}

class LongLines : public test::TempFolder {};

// Lines of megabytes, with tabs and control codes along them, among short ones: the line, the
// column, the cell at a column and the line's end of any byte come out as a plain count gives
// them, each read from near the byte, not from the line's start.
TEST_F(LongLines, LocateAnyByteFromNearby) {
    std::mt19937 random(7);
    std::string text;
    const auto shortLines = [&] {
        for (int i = 0; i < 300; ++i) {
            text += "ab\tc\n";
        }
    };
    // Tabs and control codes in its first quarter; then letters, across the pieces the index is
    // given, up to each kind of line end and none.
    const auto longLine = [&](std::size_t length) {
        const std::size_t tabbed = text.size() + length / 4;
        for (const std::size_t end = text.size() + length; text.size() < end;) {
            const auto pick = random() % 64;
            text += text.size() >= tabbed ? static_cast<char>('a' + pick % 26)
                    : pick == 0           ? '\t'
                    : pick == 1           ? '\0'
                                          : static_cast<char>('a' + pick % 26);
        }
    };
    shortLines();
    longLine(std::size_t{3} << 19);
    text += "\n";
    shortLines();
    longLine(std::size_t{1} << 20);
    text += "\r\n";
    shortLines();
    longLine(std::size_t{2} << 20);
    const test::fs::path path = file("long-lines.txt");
    test::writeFile(path, text);

    ViewedFile indexed(path.string());
    ASSERT_FALSE(indexed.held());
    LineIndex index;
    indexWhole(indexed, index);
    const std::vector<std::uint64_t> starts = lineStartsOf(text);
    ASSERT_EQ(index.lineCount(), starts.size());

    // Each question on a file of its own, which keeps what it read: a few blocks at most.
    const auto nearby = [&](const std::function<void(ViewedLines&)>& question) {
        ViewedFile file(path.string());
        ViewedLines lines(file, index);
        question(lines);
        EXPECT_LE(file.memoryBytes(), 3 * ViewedFile::kBlockSize);
    };
    const auto columnAt = [&](std::uint64_t start, std::uint64_t offset) {
        std::uint64_t column = 0;
        for (std::uint64_t at = start; at < offset; ++at) {
            column = text[at] == '\t' ? (column / 8 + 1) * 8 : column + 1;
        }
        return column;
    };
    for (int probe = 0; probe < 300; ++probe) {
        const std::uint64_t offset = random() % text.size();
        const auto line = static_cast<std::uint64_t>(
            std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin() - 1);
        const std::uint64_t start = starts[line];
        const std::uint64_t column = columnAt(start, offset);
        const std::uint64_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const std::uint64_t width = text[offset] == '\t' ? 8 - column % 8 : 1;
        nearby([&](ViewedLines& lines) { EXPECT_EQ(lines.lineOf(offset), line) << offset; });
        nearby([&](ViewedLines& lines) { EXPECT_EQ(lines.lineStart(line), start) << line; });
        nearby(
            [&](ViewedLines& lines) { EXPECT_EQ(lines.columnOf(line, offset), column) << offset; });
        nearby([&](ViewedLines& lines) { EXPECT_EQ(lines.lineEnd(line), end) << line; });
        if (offset < end) {
            // The last column of the byte's cell, which a tab makes several.
            nearby([&](ViewedLines& lines) {
                EXPECT_EQ(lines.cellAt(line, column + width - 1),
                          (ViewedLines::Cell{offset, column}))
                    << offset;
            });
        }
    }
    // Right of a line's end is its end.
    const std::uint64_t end = starts[301] - 1;
    nearby([&](ViewedLines& lines) {
        EXPECT_EQ(lines.cellAt(300, std::uint64_t{1} << 40),
                  (ViewedLines::Cell{end, columnAt(starts[300], end)}));
    });
}

// While the index has not yet reached a line's end, its end and its cells beyond the index are not
// known yet; then they are.
TEST(LineIndex, AnswersAlongALineAsFarAsIndexed) {
    const std::string text(std::size_t{1} << 20, 'x');
    ViewedFile file(text, ViewedFile::InMemory{});
    LineIndex index;
    ViewedLines lines(file, index);
    index.add(text.data(), 600000);
    EXPECT_EQ(lines.lineEnd(0), std::nullopt);
    EXPECT_EQ(lines.cellAt(0, 700000), std::nullopt);
    EXPECT_EQ(lines.cellAt(0, 500000), (ViewedLines::Cell{500000, 500000}));
    index.add(text.data() + 600000, text.size() - 600000);
    index.finish();
    EXPECT_EQ(lines.lineEnd(0), text.size());
    EXPECT_EQ(lines.cellAt(0, 700000), (ViewedLines::Cell{700000, 700000}));
    EXPECT_EQ(lines.cellAt(0, text.size() + 5), (ViewedLines::Cell{text.size(), text.size()}));
}

// A text of nothing but line ends is the most lines a text can have: the index stays within two
// percent of it, by its own accounting.
TEST(LineIndex, StaysSmallForATextOfLineEnds) {
    const std::size_t size = std::size_t{64} << 20;
    for (const std::string unit : {"\n", "\r\n", "\r"}) {
        std::string lineEnds;
        while (lineEnds.size() < (std::size_t{1} << 20)) {
            lineEnds += unit;
        }
        LineIndex index;
        for (std::size_t added = 0; added < size; added += lineEnds.size()) {
            index.add(lineEnds.data(), lineEnds.size());
        }
        index.finish();
        EXPECT_EQ(index.lineCount(), size / unit.size() + 1) << unit.size();
        EXPECT_LE(index.memoryBytes(), size / 50) << unit.size();
    }
    // Nor does one line with its marks.
    const std::string letters(std::size_t{1} << 20, 'x');
    LineIndex index;
    for (std::size_t added = 0; added < size; added += letters.size()) {
        index.add(letters.data(), letters.size());
    }
    index.finish();
    EXPECT_EQ(index.lineCount(), 1u);
    EXPECT_LE(index.memoryBytes(), size / 200);
}

} // namespace
} // namespace kolvex
