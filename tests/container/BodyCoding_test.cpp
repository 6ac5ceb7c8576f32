#include "cipher/Cipher.h"
#include "container/BodyCoding.h"
#include "format/BodyLayout.h"
#include "format/SealedFormat.h"
#include "format/SealedReader.h"
#include "runtime/Generator.h"
#include "support/TestFiles.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace kolvex {
namespace {

namespace fs = std::filesystem;

const std::string kKey = "[Kolvex]RtuQ;zkXpH`b^_Oo";
const std::string kPrefix = kKey + "\r\n";
constexpr std::size_t kBlock = body::kBlockContent;

std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::string text(n, '\0');
    for (auto& c : text) {
        c = static_cast<char>(rng());
    }
    return text;
}

// The body characters of a content, as the cipher makes them in one pass over the whole text.
std::string armourOf(const std::string& content) {
    Cipher cipher;
    cipher.KeyString(kKey);
    cipher.Text(content);
    cipher.DoXor();
    cipher.Stretch();
    return cipher.Text();
}

// Characters in lines of width, each ended by lineEnd, at least one line.
std::string inLines(const std::string& characters, std::size_t width = kLineWidth,
                    const std::string& lineEnd = "\r\n") {
    std::string lines;
    std::size_t at = 0;
    do {
        lines += characters.substr(at, width) + lineEnd;
        at += width;
    } while (at < characters.size());
    return lines;
}

// The sealed file of a content as sealing writes it.
std::string sealedOf(const std::string& content) {
    return kPrefix + inLines(armourOf(content));
}

// What one run saw.
struct Seen {
    BodyResult result = BodyResult::Done;
    std::string written;
    std::vector<std::pair<std::uintptr_t, std::uint64_t>> pieces; // address, file offset
    std::vector<std::vector<std::size_t>> writes;                 // the sizes of each's pieces
    std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
    std::uint64_t mostReadAhead = 0; // content read but not yet reported written
    long writesAfterCancel = 0;      // write calls once the cancel was asked
    std::size_t mostThreads = 0;     // of the process, while writing
    float nextAfter = 0;             // the generator's next value after the run
};

struct Options {
    unsigned threads = 1;
    long failReadAt = -1;                   // the read call that throws
    long failWriteAt = -1;                  // the write call that throws
    std::uint64_t cancelAfter = UINT64_MAX; // content bytes reported before cancelling
};

std::size_t threadsOfProcess() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator{}));
}

// Runs sealing of a content, or opening of a sealed file at path.
class BodyRun {
public:
    explicit BodyRun(const Options& options) : options_(options) {
        progress_.cancel = &cancel_;
        progress_.report = [this](std::uint64_t done, std::uint64_t total) {
            seen_.reports.emplace_back(done, total);
            reported_ = done;
            if (done >= options_.cancelAfter && !cancel_) {
                cancel_ = true;
                cancelledAt_ = writeCalls_;
            }
        };
    }

    Seen seal(const std::string& content) {
        std::size_t position = 0;
        std::atomic<long> reads{0}; // the reader runs on a thread of its own
        const ReadBytes read = [&](char* into, std::size_t count) {
            if (reads++ == options_.failReadAt) {
                throw std::runtime_error("read failed");
            }
            const std::size_t take = std::min(count, content.size() - position);
            content.copy(into, take, position);
            position += take;
            seen_.mostReadAhead =
                std::max<std::uint64_t>(seen_.mostReadAhead, position - reported_);
            return take;
        };
        seen_.result =
            sealBody(keyedStreamOrigin(kKey), kPrefix, read, sink(),
                     {.progress = progress_, .total = content.size(), .threads = options_.threads});
        return finished();
    }

    Seen open(const fs::path& path, std::uint64_t total) {
        SealedReader reader(path.string());
        seen_.result =
            openBody(keyedStreamOrigin(reader.header()), reader, sink(),
                     {.progress = progress_, .total = total, .threads = options_.threads});
        return finished();
    }

private:
    WriteBytes sink() {
        return [this](std::span<const std::string_view> pieces) {
            if (writeCalls_++ == options_.failWriteAt) {
                throw std::runtime_error("write failed");
            }
            seen_.mostThreads = std::max(seen_.mostThreads, threadsOfProcess());
            std::vector<std::size_t>& sizes = seen_.writes.emplace_back();
            for (const std::string_view bytes : pieces) {
                seen_.pieces.emplace_back(reinterpret_cast<std::uintptr_t>(bytes.data()),
                                          seen_.written.size());
                seen_.written.append(bytes);
                sizes.push_back(bytes.size());
            }
        };
    }

    Seen finished() {
        seen_.writesAfterCancel = cancel_ ? writeCalls_ - cancelledAt_ : 0;
        seen_.nextAfter = generator().next();
        return seen_;
    }

    Options options_;
    Seen seen_;
    Progress progress_;
    std::atomic<bool> cancel_{false};
    std::atomic<std::uint64_t> reported_{0};
    long writeCalls_ = 0;
    long cancelledAt_ = 0;
};

// The generator's next value after keying.
float nextAfterKeying() {
    Cipher cipher;
    cipher.KeyString(kKey);
    return generator().next();
}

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
                              16 * kBlock,
                              41 * kBlock};

// The first CPUs, up to count, that the process may run on.
cpu_set_t firstCpus(int count) {
    cpu_set_t all;
    CPU_ZERO(&all);
    (void)::sched_getaffinity(0, sizeof all, &all);
    cpu_set_t first;
    CPU_ZERO(&first);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&first) < count; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &first);
        }
    }
    return first;
}

struct Threading {
    unsigned threads = 1;
    int cpus = 0; // the CPUs the run may use, all when 0
};

// Runs on threads that have a CPU each watch a while for what they wait for before they sleep;
// on fewer CPUs they sleep at once. The rows on two CPUs take the second way on any machine.
class BodyThreads : public test::TempFolder, public testing::WithParamInterface<Threading> {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        ASSERT_EQ(::sched_getaffinity(0, sizeof all_, &all_), 0);
        if (GetParam().cpus > 0) {
            const cpu_set_t given = firstCpus(GetParam().cpus);
            ASSERT_EQ(::sched_setaffinity(0, sizeof given, &given), 0);
        }
    }
    void TearDown() override {
        EXPECT_EQ(::sched_setaffinity(0, sizeof all_, &all_), 0);
        TempFolder::TearDown();
    }

    Seen sealed(const std::string& content, Options options = {}) {
        options.threads = GetParam().threads;
        return BodyRun(options).seal(content);
    }
    Seen opened(const std::string& sealedFile, Options options = {}) {
        options.threads = GetParam().threads;
        const fs::path path = file("sealed");
        test::writeFile(path, sealedFile);
        return BodyRun(options).open(path, contentSize(sealedFile.size()));
    }

private:
    cpu_set_t all_{};
};

TEST_P(BodyThreads, SealsToTheBytesOfOnePassOverTheWholeText) {
    for (const std::size_t n : kSizes) {
        const std::string content = randomBytes(n, static_cast<unsigned>(n));
        const Seen seen = sealed(content);
        ASSERT_EQ(seen.result, BodyResult::Done) << n;
        ASSERT_EQ(seen.written, sealedOf(content)) << n;
        EXPECT_EQ(seen.written.size(), sealedFileSize(n)) << n;
        // The workers XOR from the origin: the run draws nothing from the generator.
        EXPECT_EQ(seen.nextAfter, nextAfterKeying()) << n;
    }
}

// Sealing's layout is unwrapped block by block; any other, from the start or from a block on,
// is read character by character.
TEST_P(BodyThreads, OpensEveryLayoutBackToTheContent) {
    for (const std::size_t n : kSizes) {
        const std::string content = randomBytes(n, static_cast<unsigned>(n) + 1);
        const std::string characters = armourOf(content);
        const std::size_t third = characters.size() / 3 / 70 * 70;
        const std::string layouts[] = {
            sealedOf(content),
            kPrefix + characters + "\r\n",
            kKey + "\n" + inLines(characters, 64, "\n"),
            kPrefix + inLines(characters.substr(0, third)) +
                inLines(characters.substr(third), 50, "\r"),
        };
        for (const std::string& layout : layouts) {
            const Seen seen = opened(layout);
            ASSERT_EQ(seen.result, BodyResult::Done) << n;
            ASSERT_EQ(seen.written, content) << n;
            EXPECT_EQ(seen.nextAfter, nextAfterKeying()) << n;
        }
    }
}

TEST_P(BodyThreads, ACharacterOutsideTheAlphabetAnywhereIsDamaged) {
    const std::string characters = armourOf(randomBytes(5 * kBlock + 77, 5));
    const std::size_t blockArmour = kBlock / 3 * 4;
    for (const std::size_t at :
         {std::size_t{0}, blockArmour - 1, 3 * blockArmour + 12, characters.size() - 1}) {
        for (const char bad : {':', '{', ' '}) {
            std::string damaged = characters;
            damaged[at] = bad;
            const Seen seen = opened(kPrefix + inLines(damaged));
            EXPECT_EQ(seen.result, BodyResult::Damaged) << at;
            // Nothing from the damaged block on reaches the new file.
            EXPECT_LE(seen.written.size(), at / 4 * 3) << at;
        }
    }
}

// Every write but the last is of whole blocks, and each byte lies in memory at the same offset
// modulo a page as in the file; the writes are the same whatever the number of threads.
TEST_P(BodyThreads, WritesWholeBlocksAlignedAsInTheFileTheSameOnAnyThreads) {
    const std::string content = randomBytes(23 * kBlock + 999, 6);
    const std::string characters = armourOf(content);
    const std::size_t third = characters.size() / 3 / 70 * 70;
    struct Row {
        const char* name = nullptr;
        Seen seen;
        std::size_t block = 0; // bytes of a whole block's output
    };
    const Row rows[] = {
        {"sealing", sealed(content), kPrefix.size() + body::kBlockLines},
        {"opening", opened(sealedOf(content)), kBlock},
        {"opening, laid out otherwise from a block on",
         opened(kPrefix + inLines(characters.substr(0, third)) +
                inLines(characters.substr(third), 64, "\n")),
         kBlock},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(row.seen.result, BodyResult::Done) << row.name;
        ASSERT_GT(row.seen.writes.size(), 1u) << row.name;
        for (const auto& [address, offset] : row.seen.pieces) {
            ASSERT_EQ(address % 4096, offset % 4096) << row.name << " " << offset;
        }
        for (std::size_t w = 0; w + 1 < row.seen.writes.size(); ++w) {
            for (std::size_t i = 0; i < row.seen.writes[w].size(); ++i) {
                // The first block of sealing carries the header line.
                const std::size_t whole = w == 0 && i == 0      ? row.block
                                          : row.block == kBlock ? kBlock
                                                                : body::kBlockLines;
                ASSERT_EQ(row.seen.writes[w][i], whole) << row.name << " " << w << " " << i;
            }
        }
    }
    // The writes of one thread, the reference.
    const Seen one = BodyRun({.threads = 1}).seal(content);
    EXPECT_EQ(rows[0].seen.writes, one.writes);
}

TEST_P(BodyThreads, MemoryStaysBoundedAndProgressRisesToTheTotal) {
    for (const std::size_t blocks : {std::size_t{60}, std::size_t{240}}) {
        const std::string content = randomBytes(blocks * kBlock + 5, 7);
        const Seen seen = sealed(content);
        ASSERT_EQ(seen.result, BodyResult::Done);
        // Read ahead of the writes by a few groups of blocks at most, however large the content.
        EXPECT_LE(seen.mostReadAhead, std::uint64_t{3} << 20) << blocks;
        ASSERT_FALSE(seen.reports.empty());
        for (std::size_t i = 1; i < seen.reports.size(); ++i) {
            ASSERT_LE(seen.reports[i - 1].first, seen.reports[i].first);
        }
        EXPECT_EQ(seen.reports.back(),
                  std::make_pair(std::uint64_t{content.size()}, std::uint64_t{content.size()}));
    }
}

TEST_P(BodyThreads, CancellingIsLookedAtBeforeEachWriteAndLeavesTheGenerator) {
    const std::string content = randomBytes(40 * kBlock, 8);
    for (const bool sealing : {true, false}) {
        const Options options{.cancelAfter = 3 * kBlock};
        const Seen seen = sealing ? sealed(content, options) : opened(sealedOf(content), options);
        EXPECT_EQ(seen.result, BodyResult::Cancelled) << sealing;
        EXPECT_EQ(seen.writesAfterCancel, 0) << sealing;
        EXPECT_LT(seen.written.size(), content.size()) << sealing;
        const std::string whole = sealing ? sealedOf(content) : content;
        EXPECT_EQ(seen.written, whole.substr(0, seen.written.size())) << sealing;
        EXPECT_EQ(seen.nextAfter, nextAfterKeying()) << sealing;
    }
}

TEST_P(BodyThreads, AFailingReadOrWriteComesOutOfTheRun) {
    const std::string content = randomBytes(40 * kBlock, 9);
    const std::string sealedFile = sealedOf(content);
    for (const long at : {0L, 1L, 2L}) {
        EXPECT_THROW(sealed(content, {.failReadAt = at}), std::runtime_error) << at;
        EXPECT_THROW(sealed(content, {.failWriteAt = at}), std::runtime_error) << at;
        EXPECT_THROW(opened(sealedFile, {.failWriteAt = at}), std::runtime_error) << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, BodyThreads,
                         testing::Values(Threading{1}, Threading{2}, Threading{3}, Threading{8},
                                         Threading{2, 2}, Threading{8, 2}),
                         [](const testing::TestParamInfo<Threading>& row) {
                             const std::string threads = std::to_string(row.param.threads);
                             return row.param.cpus == 0
                                        ? threads
                                        : threads + "On" + std::to_string(row.param.cpus) + "Cpus";
                         });

// The default starts no more workers than the CPUs the process may use.
TEST(BodyDefaultThreads, FollowTheCpusGiven) {
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    const cpu_set_t two = firstCpus(2);
    if (CPU_COUNT(&two) < 2) {
        GTEST_SKIP() << "fewer than two CPUs";
    }
    const std::string content = randomBytes(100 * kBlock, 11);
    // The threads of the process besides the run's: counted in a run on the calling thread
    // alone, after a run on threads has started any the runtime starts with the first one.
    (void)BodyRun({.threads = 2}).seal(content);
    const std::size_t before = BodyRun({.threads = 1}).seal(content).mostThreads;
    for (const cpu_set_t& given : {two, all}) {
        ASSERT_EQ(::sched_setaffinity(0, sizeof given, &given), 0);
        const Seen seen = BodyRun({.threads = defaultThreads()}).seal(content);
        ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
        EXPECT_EQ(seen.written, sealedOf(content));
        // The workers and the reader.
        EXPECT_LE(seen.mostThreads - before, static_cast<std::size_t>(CPU_COUNT(&given)) + 1);
        EXPECT_GE(seen.mostThreads - before, 2u);
    }
}

} // namespace
} // namespace kolvex
