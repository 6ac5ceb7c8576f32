#include "viewer/LineIndex.h"
#include "viewer/LineIndexer.h"
#include "viewer/ViewedFile.h"
#include "viewer/ViewedLines.h"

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
}

} // namespace
} // namespace kolvex
