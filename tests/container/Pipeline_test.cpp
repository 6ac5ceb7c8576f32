/*
 * Runs the block pipeline on strings in memory and compares what comes out with a plain Cipher
 * pass over the whole text. runPipeline is the centre: it supplies the read, write and progress
 * callbacks, records the run in a Seen, and throws or cancels at the moment that Options names.
 * bodyLines, armourOf and nextAfterXor compute the expected values. These helpers and the runs key
 * the same generator, so its next value shows whether a run drew from it, as long as nothing else
 * uses it in between.
 */
#include "cipher/Cipher.h"
#include "container/Pipeline.h"
#include "container/SealedFormat.h"
#include "runtime/Generator.h"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace kolvex {
namespace {

using Direction = Pipeline::Direction;
using Result = Pipeline::Result;

// The key has 24 characters and the prefix 26 with its CR LF, which is what sealedFileSize counts
// ahead of the first body line.
const std::string kKey = "[Kolvex]RtuQ;zkXpH`b^_Oo";
const std::string kPrefix = kKey + "\r\n";
constexpr std::size_t kBlock = Pipeline::kBlockContent;

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::string text(n, '\0');
    for (auto& c : text) {
        // The cast keeps the low eight bits of each number, so line ends, zero bytes and codes
        // above 127 can all turn up in a content. The same n and seed give the same bytes, so a
        // failure repeats.
        c = static_cast<char>(rng());
    }
    return text;
}

// The sealed body as the cipher makes it in one pass over the whole text, cut into lines.
std::string bodyLines(const std::string& content) {
    Cipher cipher;
    // The order matters: the key must be set before DoXor, and DoXor must run before Stretch,
    // because the XOR works on the content's own codes and the stretching then makes four
    // characters of each three.
    cipher.KeyString(kKey);
    cipher.Text(content);
    cipher.DoXor();
    cipher.Stretch();
    const std::string body = cipher.Text();
    std::string lines;
    std::size_t at = 0;
    // The test stands at the end of the loop so that an empty body still gives one CR LF, as a
    // sealed file without content has. A body of exactly 70 characters stops after one line and
    // gets no empty line after it.
    do {
        lines += body.substr(at, kLineWidth) + "\r\n";
        at += kLineWidth;
    } while (at < body.size());
    return lines;
}

// The body characters of a content, without line ends.
std::string armourOf(const std::string& content) {
    Cipher cipher;
    cipher.KeyString(kKey);
    cipher.Text(content);
    cipher.DoXor();
    cipher.Stretch();
    return cipher.Text();
}

// What one run saw: every piece written with where it lay in memory, the pieces of each write,
// and the generator after it.
struct Seen {
    Result result = Result::Done;
    std::string written;
    std::vector<std::pair<std::uintptr_t, std::uint64_t>> writes; // address, file offset
    std::vector<std::size_t> piecesPerWrite;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    // Set by the read callback alone and looked at after the run has ended, so it needs no atomic.
    std::size_t mostBlocksAhead = 0;
    float nextAfter = 0;
};

struct Options {
    unsigned threads = 1;
    // Calls are counted from 0, so -1 matches none of them.
    long failReadAt = -1;                   // the read call that throws
    long failWriteAt = -1;                  // the write call that throws
    std::uint64_t cancelAfter = UINT64_MAX; // content bytes reported before cancelling
};

Seen runPipeline(Direction direction, const std::string& input, const Options& options) {
    Seen out;
    std::size_t position = 0;
    // The reader and the writer run on different threads.
    std::atomic<long> reads{0};
    // Counting pieces makes this comparable with reads, as a write may carry several blocks.
    // writeCalls counts the calls themselves and is touched by the write callback alone.
    std::atomic<long> writes{0}; // pieces
    long writeCalls = 0;
    std::atomic<bool> cancel{false};
    const Pipeline::Read read = [&](char* into, std::size_t count) {
        // The old value is compared, so failReadAt = 0 fails the first call. The count has risen
        // by the time ahead is taken, so the block now being read is part of it.
        if (reads++ == options.failReadAt) {
            throw std::runtime_error("read failed");
        }
        // Blocks read but not yet written: bounded, or memory would grow with the file.
        const auto ahead = static_cast<std::size_t>(reads - writes);
        out.mostBlocksAhead = std::max(out.mostBlocksAhead, ahead);
        // At the end of the input take is 0 and position equals the size, which std::string::copy
        // still accepts.
        const std::size_t take = std::min(count, input.size() - position);
        input.copy(into, take, position);
        position += take;
        return take;
    };
    const Pipeline::Write write = [&](std::span<const std::string_view> pieces) {
        if (writeCalls++ == options.failWriteAt) {
            throw std::runtime_error("write failed");
        }
        out.piecesPerWrite.push_back(pieces.size());
        for (const std::string_view bytes : pieces) {
            // The offset has to be taken before the append, since it is where this piece begins in
            // the file. The address is kept as a number and is not followed later.
            out.writes.emplace_back(reinterpret_cast<std::uintptr_t>(bytes.data()),
                                    out.written.size());
            out.written.append(bytes);
            ++writes;
        }
    };
    Progress progress;
    progress.cancel = &cancel;
    progress.report = [&](std::uint64_t done, std::uint64_t total) {
        out.reports.emplace_back(done, total);
        // Asking from inside a report ties the cancelling to an amount of content and not to time,
        // so the moment can be repeated.
        if (done >= options.cancelAfter) {
            cancel = true;
        }
    };
    // Progress counts content bytes in both directions, so when opening, the length of the armour
    // is first turned into the size of its content.
    const std::uint64_t total =
        direction == Direction::Seal ? input.size() : contentSize(input.size());
    out.result = Pipeline::run(direction, keyedStreamOrigin(kKey), read, write,
                               direction == Direction::Seal ? kPrefix : "", total, progress,
                               options.threads);
    // Drawing a value moves the generator on, so it is done once, after the run.
    out.nextAfter = generator().next();
    return out;
}

// The generator's next value after keying and one DoXor over n codes.
float nextAfterXor(std::size_t n) {
    Cipher cipher;
    cipher.KeyString(kKey);
    // The number of codes matters here and not their values. With n = 0 the result is the first
    // value after keying.
    cipher.Text(std::string(n, '\0'));
    cipher.DoXor();
    return generator().next();
}

// 105 bytes make 140 characters, exactly two lines; 104 make 139, and 106 make 142 and begin a
// third line. The sizes around kBlock do the same at a block's edge. 41 blocks go more than twice
// round the largest ring used, 18 blocks at 8 threads.
const std::size_t kSizes[] = {0,
                              1,
                              2,
                              104,
                              105,
                              106,
                              kBlock - 1,
                              kBlock,
                              kBlock + 1,
                              2 * kBlock,
                              2 * kBlock + 1,
                              2 * kBlock + 106,
                              9 * kBlock + 4321,
                              41 * kBlock};

class PipelineThreads : public testing::TestWithParam<unsigned> {};

TEST_P(PipelineThreads, SealsToTheBytesOfOnePassOverTheWholeText) {
    for (const std::size_t n : kSizes) {
        const std::string content = randomBytes(n, static_cast<unsigned>(n));
        const Seen sealed = runPipeline(Direction::Seal, content, {.threads = GetParam()});
        ASSERT_EQ(sealed.result, Result::Done) << n;
        ASSERT_EQ(sealed.written, kPrefix + bodyLines(content)) << n;
        EXPECT_EQ(sealed.written.size(), sealedFileSize(n)) << n;
        // The workers XOR from the origin: the run draws nothing from the generator.
        EXPECT_EQ(sealed.nextAfter, nextAfterXor(0)) << n;
    }
}

TEST_P(PipelineThreads, OpensTheBodyBackToTheContent) {
    for (const std::size_t n : kSizes) {
        const std::string content = randomBytes(n, static_cast<unsigned>(n) + 1);
        const Seen opened =
            runPipeline(Direction::Open, armourOf(content), {.threads = GetParam()});
        ASSERT_EQ(opened.result, Result::Done) << n;
        ASSERT_EQ(opened.written, content) << n;
        EXPECT_EQ(opened.nextAfter, nextAfterXor(0)) << n;
    }
}

TEST_P(PipelineThreads, ACharacterOutsideTheAlphabetAnywhereIsDamaged) {
    const std::string body = armourOf(randomBytes(5 * kBlock + 77, 5));
    // The armour of one full block, exact because kBlock is a multiple of 3. The places tried
    // below are the first character, the last of the first block, one inside the fourth block and
    // the last of all.
    const std::size_t blockArmour = kBlock / 3 * 4;
    for (const std::size_t at :
         {std::size_t{0}, blockArmour - 1, 3 * blockArmour + 12, body.size() - 1}) {
        // ':' and '{' are the direct neighbours of the alphabet, which runs from ';' to 'z'. A
        // line end is refused too, as the body is handed over without any.
        for (const char bad : {':', '{', '\n'}) {
            std::string damaged = body;
            damaged[at] = bad;
            const Seen opened = runPipeline(Direction::Open, damaged, {.threads = GetParam()});
            // The bound below is the content of the whole groups before the bad character: 3 *
            // blockArmour + 12 gives 3 * kBlock + 9, which admits three blocks but not the fourth.
            // At 0 nothing may be written.
            EXPECT_EQ(opened.result, Result::Damaged) << at;
            // Nothing from the damaged block on reaches the new file.
            EXPECT_LE(opened.written.size(), at / 4 * 3) << at;
        }
    }
}

TEST_P(PipelineThreads, EveryWriteLiesInMemoryAsInTheFileModuloAPage) {
    for (const Direction direction : {Direction::Seal, Direction::Open}) {
        const std::string content = randomBytes(7 * kBlock + 999, 6);
        const Seen done =
            runPipeline(direction, direction == Direction::Seal ? content : armourOf(content),
                        {.threads = GetParam()});
        ASSERT_EQ(done.result, Result::Done);
        ASSERT_GT(done.writes.size(), 7u);
        for (const auto& [address, offset] : done.writes) {
            ASSERT_EQ(address % 4096, offset % 4096) << offset;
        }
    }
}

// Blocks written together: with threads, half the ring (threads + 1 blocks) in each write.
std::size_t blocksPerWrite(unsigned threads) {
    // 1, 2, 4 and 8 threads give 1, 3, 5 and 9 blocks.
    return threads == 1 ? 1 : threads + 1;
}

TEST_P(PipelineThreads, WritesTheSameNumberOfBlocksEachTime) {
    const std::size_t group = blocksPerWrite(GetParam());
    const std::size_t blocks = 3 * group + 2;
    // The last block holds 100 bytes. With 2 threads a group is 3, so 11 blocks go out as 3, 3, 3
    // and 2; with 1 thread 5 blocks go out one by one.
    const std::string content = randomBytes((blocks - 1) * kBlock + 100, 10);
    // With threads, the last two blocks go out on their own.
    const std::vector<std::size_t> expected =
        group == 1 ? std::vector<std::size_t>(blocks, 1) : std::vector{group, group, group, 2ul};
    for (const Direction direction : {Direction::Seal, Direction::Open}) {
        const bool sealing = direction == Direction::Seal;
        const Seen done =
            runPipeline(direction, sealing ? content : armourOf(content), {.threads = GetParam()});
        ASSERT_EQ(done.result, Result::Done);
        ASSERT_EQ(done.written, sealing ? kPrefix + bodyLines(content) : content);
        EXPECT_EQ(done.piecesPerWrite, expected);
    }
}

TEST_P(PipelineThreads, MemoryStaysBoundedAndProgressRisesToTheTotal) {
    const std::string content = randomBytes(60 * kBlock + 5, 7);
    const Seen sealed = runPipeline(Direction::Seal, content, {.threads = GetParam()});
    ASSERT_EQ(sealed.result, Result::Done);
    // The ring holds 2 * threads + 2 blocks and the bound allows one more: 19 at 8 threads,
    // against the 61 blocks of this content.
    EXPECT_LE(sealed.mostBlocksAhead, 2 * GetParam() + 3);
    ASSERT_FALSE(sealed.reports.empty());
    for (std::size_t i = 1; i < sealed.reports.size(); ++i) {
        ASSERT_LE(sealed.reports[i - 1].first, sealed.reports[i].first);
    }
    EXPECT_EQ(sealed.reports.back(),
              std::make_pair(std::uint64_t{content.size()}, std::uint64_t{content.size()}));
}

TEST_P(PipelineThreads, CancellingStopsBetweenBlocksAndLeavesTheGenerator) {
    const std::string content = randomBytes(20 * kBlock, 8);
    const float unchanged = nextAfterXor(0);
    for (const Direction direction : {Direction::Seal, Direction::Open}) {
        const Seen cancelled =
            runPipeline(direction, direction == Direction::Seal ? content : armourOf(content),
                        {.threads = GetParam(), .cancelAfter = 3 * kBlock});
        EXPECT_EQ(cancelled.result, Result::Cancelled);
        // Looked at before each write: the blocks of the write during which it was asked go out.
        const std::size_t group = blocksPerWrite(GetParam());
        // Rounds 3 up to whole groups: groups of 1 and 3 give 3, a group of 5 gives 5 and a group
        // of 9 gives 9. The content has 20 blocks, so a request that was ignored would show.
        EXPECT_EQ(cancelled.writes.size(), (3 + group - 1) / group * group);
        EXPECT_EQ(cancelled.nextAfter, unchanged);
    }
}

TEST_P(PipelineThreads, AFailingReadOrWriteComesOutOfTheRun) {
    // Three times the blocks that the ring holds: at least three writes, however many go in each.
    const std::string content = randomBytes(3 * (2 * std::size_t{GetParam()} + 2) * kBlock, 9);
    // An error thrown inside a callback, on whichever thread that runs, has to reach the caller
    // with its type kept.
    for (const long at : {0L, 1L, 2L}) {
        EXPECT_THROW(
            runPipeline(Direction::Seal, content, {.threads = GetParam(), .failReadAt = at}),
            std::runtime_error)
            << at;
        EXPECT_THROW(runPipeline(Direction::Open, armourOf(content),
                                 {.threads = GetParam(), .failWriteAt = at}),
                     std::runtime_error)
            << at;
    }
}

// The case name ends in its thread count, so a failure at 8 threads ends in /8. A count added here
// also has to fit blocksPerWrite.
INSTANTIATE_TEST_SUITE_P(Threads, PipelineThreads, testing::Values(1u, 2u, 4u, 8u),
                         [](const testing::TestParamInfo<unsigned>& threads) {
                             return std::to_string(threads.param);
                         });

TEST(Pipeline, UsesTheMachinesCoresUpToEight) {
    EXPECT_GE(Pipeline::defaultThreads(), 1u);
    EXPECT_LE(Pipeline::defaultThreads(), 8u);
}

} // namespace
} // namespace kolvex
