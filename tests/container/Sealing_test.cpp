/*
 * Runs sealFile and openSealedFile on real files and compares both the Outcome and the bytes left
 * on disk. A typical test writes content, seals or opens it through the fixture's wrappers and
 * reads the file back; for a refusal it expects the former bytes and often checks the folder for
 * stray files. Fixed clocks make the sealed bytes repeatable, so tests can compare them exactly
 * with digests, a one-pass cipher run or a stored fixture. Helpers split a sealed file into its
 * header line and body, and wrap the body anew for the layout tests.
 */
#include "cipher/Cipher.h"
#include "container/Sealing.h"
#include "files/FileError.h"
#include "files/LaterClose.h"
#include "format/BodyLayout.h"
#include "format/Hash.h"
#include "format/SealedFormat.h"
#include "support/FixedClock.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <optional>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kolvex {
namespace {

using test::allBytes;
using test::readFile;
using test::writeFile;
namespace fs = std::filesystem;

using test::FixedClock;

// Day, month, year and seconds of the day. The header test spells these values out and the golden
// fixture was sealed with them, so changing them breaks both.
const FixedClock kWinterEvening({21, 12, 2026, 85634.53f});
// Differs from the other clock in date and seconds, so that the salt made from it differs too.
const FixedClock kSpringMorning({3, 4, 2025, 30001.25f});

// "пароль" typed in the window, and its Windows-1251 codes.
const std::string kPassword = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C";
// Six one-byte codes for the twelve UTF-8 bytes above. The header's check digest is made from
// these codes, not from the UTF-8 text.
const std::string kPasswordCodes = "\xEF\xE0\xF0\xEE\xEB\xFC";

// The seed is fixed, so a failing run can be repeated with the same content.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    // Drawn as int, because the standard does not allow char as the type of this distribution; the
    // cast below then maps the codes 128 to 255 to char.
    std::uniform_int_distribution<int> code(0, 255);
    std::string text(n, '\0');
    for (char& c : text) {
        c = static_cast<char>(code(rng));
    }
    return text;
}

// The lines of a sealed file, each without its CR LF; fails when a line end is anything else.
std::vector<std::string> crlfLines(const std::string& sealed) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < sealed.size()) {
        // Only the pair ends a line. A lone CR or LF stays inside the line, where expectWellFormed
        // finds it, as both codes lie below ';'.
        const std::size_t end = sealed.find("\r\n", start);
        if (end == std::string::npos) {
            // ADD_FAILURE records the failure without returning, which a function with a result
            // needs; the unended tail is left out of the lines.
            ADD_FAILURE() << "the file does not end with CR LF";
            break;
        }
        lines.push_back(sealed.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string joinedBody(const std::string& sealed) {
    const std::vector<std::string> lines = crlfLines(sealed);
    std::string body;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        body += lines[i];
    }
    return body;
}

// The layout of a sealed file of a content of n bytes, character by character.
void expectWellFormed(const std::string& sealed, std::size_t n) {
    // A failing ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(sealed.size(), sealedFileSize(n));
    const std::vector<std::string> lines = crlfLines(sealed);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), kHeaderLength);
    EXPECT_EQ(lines[0].substr(0, 8), "[Kolvex]");
    // Three content bytes become four characters, and a rest of one or two bytes becomes two or
    // three. For n = 53 that is 53 + 55 / 3 = 53 + 18 = 71 characters.
    const std::size_t bodyLength = n + (n + 2) / 3;
    // The division rounds up: 71 characters need (71 + 69) / 70 = 2 lines. Without the max, an
    // empty content would be expected to have no body line, but sealing writes an empty one.
    EXPECT_EQ(lines.size() - 1, std::max<std::size_t>(1, (bodyLength + 69) / 70));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        EXPECT_TRUE(last ? lines[i].size() <= 70 : lines[i].size() == 70) << "line " << i;
    }
    // Salt, check digest and body share one alphabet, ';' to 'z', so they are checked as one
    // string.
    const std::string armoured = lines[0].substr(8) + joinedBody(sealed);
    EXPECT_TRUE(
        std::all_of(armoured.begin(), armoured.end(), [](char c) { return c >= ';' && c <= 'z'; }));
}

// Breaks the body into lines of another width and with another line end, keeping the header. The
// width must not be 0, or the loop would never end. A body of 534 characters at width 64 gives
// eight full lines and one of 22; an empty body gives the header line alone.
std::string rewrapped(const std::string& sealed, std::size_t width, const std::string& end) {
    const std::string body = joinedBody(sealed);
    std::string out = sealed.substr(0, kHeaderLength) + end;
    for (std::size_t i = 0; i < body.size(); i += width) {
        out += body.substr(i, width) + end;
    }
    return out;
}

class SealingTest : public test::TempFolder {
protected:
    Outcome seal(const fs::path& path, const std::string& password = kPassword,
                 const Clock& clock = kWinterEvening) {
        return sealFile(path, password, clock);
    }

    Outcome open(const fs::path& path, const std::string& password = kPassword) {
        return openSealedFile(path, password);
    }

    // Seals the content in a file of its own and returns the sealed bytes.
    std::string sealedOf(const std::string& content, const std::string& password = kPassword,
                         const Clock& clock = kWinterEvening) {
        // The file stays behind as "source", so a test that lists the folder afterwards must
        // expect it or remove it first.
        const auto path = file("source");
        writeFile(path, content);
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(seal(path, password, clock), Outcome::Done);
        return readFile(path);
    }

    // Opens the given sealed bytes and returns what the file holds afterwards.
    std::string openedOf(const std::string& sealed, Outcome expected = Outcome::Done,
                         const std::string& password = kPassword) {
        const auto path = file("sealed");
        writeFile(path, sealed);
        // When a refusal is expected, the caller compares the returned bytes with those it passed
        // in, which shows that the file was left alone.
        EXPECT_EQ(open(path, password), expected);
        return readFile(path);
    }
};

TEST_F(SealingTest, EveryShortLengthRoundTrips) {
    for (std::size_t n = 0; n <= 300; ++n) {
        // The lengths 0 to 300 cover each rest of a division by three and the line edges, such as
        // 52 bytes for exactly 70 characters and 53 for 71. Even lengths take allBytes, odd ones
        // random bytes seeded with the length.
        const std::string content = n % 2 == 0 ? allBytes(n) : randomBytes(n, unsigned(n));
        const auto path = file("f");
        writeFile(path, content);
        ASSERT_EQ(seal(path), Outcome::Done) << n;
        const std::string sealed = readFile(path);
        // Checked before opening, so that a wrong layout is seen even if opening would accept it.
        expectWellFormed(sealed, n);
        ASSERT_EQ(open(path), Outcome::Done) << n;
        ASSERT_EQ(readFile(path), content) << n;
    }
}

TEST_F(SealingTest, LargeFilesRoundTrip) {
    // Sizes that end in a short group and fall across the chunks at different places.
    for (const std::size_t n : {std::size_t{5} << 20, (std::size_t{3} << 20) + 1}) {
        // 5 MiB leaves two bytes after the last whole group of three, and 3 MiB + 1 leaves one.
        const std::string content = randomBytes(n, 7);
        const auto path = file("large");
        writeFile(path, content);
        ASSERT_EQ(seal(path), Outcome::Done);
        EXPECT_EQ(fs::file_size(path), sealedFileSize(n));
        ASSERT_EQ(open(path), Outcome::Done);
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print megabytes of binary content on
        // a failure.
        EXPECT_TRUE(readFile(path) == content) << n;
    }
}

TEST_F(SealingTest, EveryThreadCountSealsAndOpensAlike) {
    const std::string content = randomBytes((std::size_t{3} << 20) + 17, 8);
    const auto path = file("f");
    // Holds the bytes sealed with one thread, the first count in the list; the runs with two and
    // eight threads must give the same.
    std::optional<std::string> first;
    for (const unsigned threads : {1u, 2u, 8u}) {
        writeFile(path, content);
        ASSERT_EQ(sealFile(path, kPassword, kWinterEvening, {}, threads), Outcome::Done);
        const std::string sealed = readFile(path);
        if (!first) {
            first = sealed;
        }
        EXPECT_TRUE(sealed == *first) << threads << " threads";
        ASSERT_EQ(openSealedFile(path, kPassword, {}, threads), Outcome::Done);
        EXPECT_TRUE(readFile(path) == content) << threads << " threads";
    }
}

TEST_F(SealingTest, ProgressRisesToTheContentSize) {
    const std::size_t n = (std::size_t{2} << 20) + 5;
    const auto path = file("f");
    writeFile(path, randomBytes(n, 9));
    for (const bool sealing : {true, false}) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
        Progress progress;
        progress.report = [&reports](std::uint64_t done, std::uint64_t total) {
            // The vector has no lock: the test counts on reports coming one at a time.
            reports.emplace_back(done, total);
        };
        ASSERT_EQ(sealing ? sealFile(path, kPassword, kWinterEvening, progress)
                          : openSealedFile(path, kPassword, progress),
                  Outcome::Done);
        // With more than two reports the loop below has neighbours to compare; a single final
        // report would pass it unseen.
        ASSERT_GT(reports.size(), 2u);
        for (std::size_t i = 1; i < reports.size(); ++i) {
            ASSERT_LE(reports[i - 1].first, reports[i].first);
            ASSERT_LE(reports[i].first, reports[i].second);
        }
        // The count is in content bytes both ways. Here n is 2,097,157, while the sealed body
        // alone has 2,796,210 characters, so opening must not report the sealed bytes it has read.
        EXPECT_EQ(reports.back().first, n) << sealing;
        EXPECT_EQ(reports.back().first, reports.back().second) << sealing;
    }
}

TEST_F(SealingTest, CancellingLeavesTheFileAsItWasAndNothingBesideIt) {
    const std::string content = randomBytes((std::size_t{4} << 20) + 3, 10);
    const auto path = file("f");
    writeFile(path, content);
    ASSERT_EQ(seal(path), Outcome::Done);
    const std::string sealed = readFile(path);
    for (const unsigned threads : {1u, 4u}) {
        for (const bool sealing : {true, false}) {
            for (const bool atOnce : {true, false}) {
                // Restored for each of the eight combinations, so that each starts from known
                // bytes.
                writeFile(path, sealing ? content : sealed);
                // Asked before the work starts, or after its first report.
                std::atomic<bool> cancel{atOnce};
                Progress progress;
                // Only the address is handed over, so the flag must outlive the call. It is atomic
                // because the work may look at it from other threads.
                progress.cancel = &cancel;
                progress.report = [&cancel](std::uint64_t, std::uint64_t) { cancel = true; };
                const Outcome outcome =
                    sealing ? sealFile(path, kPassword, kWinterEvening, progress, threads)
                            : openSealedFile(path, kPassword, progress, threads);
                EXPECT_EQ(outcome, Outcome::Cancelled) << sealing << atOnce << threads;
                EXPECT_TRUE(readFile(path) == (sealing ? content : sealed));
                // A temporary file that a cancelled run forgot to remove would show up here.
                EXPECT_EQ(entries(), std::set<std::string>{"f"});
            }
        }
    }
}

TEST_F(SealingTest, AnyEncodablePasswordWorks) {
    const std::string content = allBytes(1000);
    // The euro sign takes three bytes in UTF-8 but has a code in Windows-1251, so this password is
    // encodable, as the empty one is.
    for (const std::string& password : {std::string(), std::string("secret"), kPassword,
                                        std::string("\xE2\x82\xAC 1"), std::string(5000, 'p'),
                                        // longer than a 16-bit key counter could take
                                        std::string(30000, 'p')}) {
        EXPECT_EQ(openedOf(sealedOf(content, password), Outcome::Done, password), content)
            << password.size();
    }
}

TEST_F(SealingTest, SizesAndLines) {
    struct Row {
        std::size_t content;
        std::uint64_t sealed;
        std::vector<std::size_t> bodyLines;
    };
    // The size is 24 header characters, 2 for the header's line end, the body and 2 for each body
    // line. For 53 bytes: 71 characters on two lines, 26 + 71 + 4 = 101. For 105 bytes: 140
    // characters fill two lines, 26 + 140 + 4 = 170, with no empty line after them.
    const Row rows[] = {
        {0, 28, {0}}, {1, 30, {2}}, {52, 98, {70}}, {53, 101, {70, 1}}, {105, 170, {70, 70}}};
    for (const Row& row : rows) {
        const std::string sealed = sealedOf(allBytes(row.content));
        EXPECT_EQ(sealed.size(), row.sealed) << row.content;
        std::vector<std::size_t> lengths;
        for (const std::string& line : crlfLines(sealed)) {
            lengths.push_back(line.size());
        }
        lengths.erase(lengths.begin()); // the header line
        EXPECT_EQ(lengths, row.bodyLines) << row.content;
    }
}

TEST_F(SealingTest, HeaderComesFromTheClockAndThePassword) {
    const std::string sealed = sealedOf("content");
    // The two literals join into "21.12.202685634.53": date and seconds follow each other without
    // a separator.
    const std::string salt = Hash("21.12.2026"
                                  "85634.53");
    // The second digest covers the salt and then the password in Windows-1251 codes, which ties
    // the check to both.
    EXPECT_EQ(sealed.substr(0, kHeaderLength), "[Kolvex]" + salt + Hash(salt + kPasswordCodes));
}

TEST_F(SealingTest, DifferentClocksGiveDifferentSealsThatBothOpen) {
    const std::string content = allBytes(500);
    const std::string winter = sealedOf(content, kPassword, kWinterEvening);
    const std::string spring = sealedOf(content, kPassword, kSpringMorning);
    // Characters 8 to 15 are the salt, 16 to 23 the check digest. The check is made with the salt,
    // and the body is keyed with the whole header, so another clock changes all three under the
    // same password.
    EXPECT_NE(winter.substr(8, 8), spring.substr(8, 8));
    EXPECT_NE(winter.substr(16, 8), spring.substr(16, 8));
    EXPECT_NE(joinedBody(winter), joinedBody(spring));
    EXPECT_EQ(openedOf(winter), content);
    EXPECT_EQ(openedOf(spring), content);
}

TEST_F(SealingTest, ChunkedSealingMatchesOneWholeTextPass) {
    // Several chunks and a short last group.
    const std::string content = randomBytes((std::size_t{3} << 18) + 1001, 11);
    const std::string sealed = sealedOf(content);
    Cipher whole;
    // The key is the whole 24-character header, signature included, not the password itself.
    whole.KeyString(sealed.substr(0, kHeaderLength));
    whole.Text(content);
    // The order matters: DoXor works on the content bytes, and Stretch then turns the result into
    // the longer armoured text. The 787,433 bytes become 787,433 + 262,478 = 1,049,911 characters.
    whole.DoXor();
    whole.Stretch();
    const std::string body = joinedBody(sealed);
    EXPECT_TRUE(body == whole.Text());

    // Opening in chunks gives the whole text back, also from lines that break every chunk apart.
    EXPECT_TRUE(openedOf(rewrapped(sealed, 4097, "\r\n")) == content);
}

TEST_F(SealingTest, WrongPasswordLeavesTheFileAlone) {
    const auto path = file("f");
    writeFile(path, allBytes(200));
    ASSERT_EQ(seal(path), Outcome::Done);
    const std::string sealed = readFile(path);
    // An empty password, the right one with its first letter in upper case, and the right one with
    // a space added: neither case nor trailing spaces may be ignored.
    for (const std::string& wrong : {std::string(),
                                     std::string("\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE"
                                                 "\xD0\xBB\xD1\x8C"),
                                     kPassword + " "}) {
        EXPECT_EQ(open(path, wrong), Outcome::WrongPassword);
        EXPECT_EQ(readFile(path), sealed);
    }
    // The right password still opens the file, so the failed tries have spoiled nothing.
    EXPECT_EQ(open(path), Outcome::Done);
}

TEST_F(SealingTest, HeadersThatFailThePasswordCheck) {
    const std::string sealed = sealedOf(allBytes(100));
    const std::string salt = sealed.substr(8, 8);
    const std::string check = sealed.substr(16, 8);
    // Begins with the CR LF of the header line; the first row drops these two characters, so its
    // file starts with the body.
    const std::string rest = sealed.substr(kHeaderLength);
    struct Row {
        const char* name;
        std::string sealed;
    };
    const Row rows[] = {
        {"no first line", rest.substr(2)},
        // The check digest stands at its place, but also earlier in the line: the first counts.
        {"check digest before its place", check + salt + check + rest},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(openedOf(row.sealed, Outcome::WrongPassword), row.sealed) << row.name;
    }
    // The signature itself is not tested when opening: the same line with it opens.
    EXPECT_EQ(openedOf("[Kolvex]" + salt + check + rest), allBytes(100));
}

// A sealed file cut within its header, or right after it, is damaged whatever the password: the
// password is blamed only where the header is whole.
TEST_F(SealingTest, AHeaderCutAtAnyLengthIsDamage) {
    const std::string sealed = sealedOf(allBytes(100));
    const std::string rest = sealed.substr(kHeaderLength);
    struct Row {
        std::string sealed;
        Outcome outcome;
    };
    std::vector<Row> rows;
    // From the bare signature, 8 characters, to one character short of the header, 23. A shorter
    // cut would damage the signature too. Each length is tried at the end of the file, before CR
    // LF, and before an LF with the body after it.
    for (std::size_t length = 8; length < kHeaderLength; ++length) {
        const std::string cut = sealed.substr(0, length);
        rows.push_back({cut, Outcome::HeaderCut});
        rows.push_back({cut + "\r\n", Outcome::HeaderCut});
        rows.push_back({cut + "\n" + rest.substr(2), Outcome::HeaderCut});
    }
    // All 24 characters are there but no line end follows, which has an outcome of its own.
    rows.push_back({sealed.substr(0, kHeaderLength), Outcome::HeaderUnended});
    // The right and a wrong password must give the same outcome for a cut header.
    for (const std::string& password : {kPassword, std::string("wrong")}) {
        for (const Row& row : rows) {
            EXPECT_EQ(openedOf(row.sealed, row.outcome, password), row.sealed)
                << row.sealed.size() << " bytes, " << password;
        }
    }
    // Whole, with a line end of any kind after it: the password decides.
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        EXPECT_EQ(openedOf(sealed.substr(0, kHeaderLength) + end, Outcome::WrongPassword, "wrong"),
                  sealed.substr(0, kHeaderLength) + end);
        // A whole header with no body opens to an empty file.
        EXPECT_EQ(openedOf(sealed.substr(0, kHeaderLength) + end), "");
    }
}

// A file the kernel makes up as it is read says nothing of its content by its size: refused
// before anything is read or written.
TEST_F(SealingTest, FilesTheKernelMakesUpAreRefused) {
    for (const char* path : {"/proc/self/status", "/proc/cpuinfo", "/sys/kernel/address_bits"}) {
        // A path that this system does not offer is passed over without failing the test.
        if (::access(path, F_OK) != 0) {
            continue;
        }
        EXPECT_EQ(sealFile(path, kPassword, kWinterEvening), Outcome::NotOnDisk) << path;
        EXPECT_EQ(openSealedFile(path, kPassword), Outcome::NotOnDisk) << path;
    }
}

TEST_F(SealingTest, ReshapedSealedFilesOpenToTheSameContent) {
    const std::string content = allBytes(400);
    const std::string sealed = sealedOf(content);
    const std::string header = sealed.substr(0, kHeaderLength);
    struct Row {
        const char* name;
        std::string sealed;
        std::string content;
    };
    // The 400 bytes give a body of 534 characters: seven lines of 70 and one of 44 as sealed. The
    // layout rows must open whatever the line width and line end are. Without the header's line
    // end the body starts straight after the 24th character, and a header line alone stands for an
    // empty content.
    const Row rows[] = {
        {"as sealed", sealed, content},
        {"re-wrapped at 64", rewrapped(sealed, 64, "\r\n"), content},
        {"re-wrapped at 1", rewrapped(sealed, 1, "\r\n"), content},
        {"re-wrapped at 71", rewrapped(sealed, 71, "\r\n"), content},
        {"joined into one line", rewrapped(sealed, 100000, "\r\n"), content},
        {"empty lines after the body", sealed + "\r\n\r\n\n\r", content},
        {"LF only", rewrapped(sealed, 70, "\n"), content},
        {"CR only", rewrapped(sealed, 70, "\r"), content},
        {"no line end at the end", sealed.substr(0, sealed.size() - 2), content},
        {"header lost its line end", header + sealed.substr(kHeaderLength + 2), content},
        {"header line alone", header + "\r\n", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(openedOf(row.sealed), row.content) << row.name;
    }
}

// The workers take the line ends out of blocks of 1000 whole lines (72000 bytes from the end of
// the header's line) while the body keeps sealing's layout; any other layout, from any block on,
// opens as it always has, and damage at a block's edges is found either way.
TEST_F(SealingTest, OtherLayoutsAndDamageAtTheBlocksEdgesOpenAsBefore) {
    // A block of 1000 lines has 70,000 body characters, which carry 52,500 content bytes. The
    // extra 1234 bytes leave a short part after the whole blocks.
    const std::string content = randomBytes(5 * body::kBlockContent + 1234, 12);
    const std::string sealed = sealedOf(content);
    constexpr std::size_t kBody = kHeaderLength + 2;
    constexpr std::size_t kBlockBytes = 72000;
    // A line takes 72 bytes with its CR LF and the body starts at byte 26, so block 1 begins at
    // 72,026 and block 2 at 144,026.
    const auto edge = [&](std::size_t k) { return kBody + k * kBlockBytes; }; // block k begins
    // Positions count in the unchanged sealed text, as each call edits a fresh copy. With n = 0
    // the text is inserted, and with an empty text n characters are removed.
    const auto replaced = [&](std::size_t at, std::size_t n, const std::string& by) {
        std::string changed = sealed;
        return changed.replace(at, n, by);
    };
    // Three blocks are 3 * 72,000 / 72 = 3000 lines, so the rest starts after 3000 * kLineWidth
    // body characters, the same place as edge(3) in the file.
    const std::string rest = joinedBody(sealed).substr(3 * kBlockBytes / 72 * kLineWidth);
    std::string lastLines;
    for (std::size_t at = 0; at < rest.size(); at += 64) {
        lastLines += rest.substr(at, 64) + "\n";
    }
    struct Row {
        const char* name;
        std::string sealed;
    };
    // At edge(k) - 2 stands the CR LF that ends the line before block k, and at edge(1) + 70 the
    // one that ends that block's first line. The search from size - 3 steps over the final CR LF
    // and finds the one before the last line.
    const Row opening[] = {
        {"as sealed", sealed},
        {"LF alone ends the line before a block", replaced(edge(1) - 2, 2, "\n")},
        {"CR alone ends the last line", replaced(sealed.size() - 2, 2, "\r")},
        {"LF CR ends a block's last line", replaced(edge(2) - 2, 2, "\n\r")},
        {"an empty line where a block begins", replaced(edge(2), 0, "\r\n")},
        {"a line split across a block's edge", replaced(edge(1) - 30, 0, "\r\n")},
        {"a line split where a block begins", replaced(edge(3) + 35, 0, "\n")},
        {"a block's lines joined", replaced(edge(1) + 70, 2, "")},
        {"the short last line split", replaced(sealed.size() - 20, 0, "\r\n")},
        {"the last two lines joined", replaced(sealed.rfind("\r\n", sealed.size() - 3), 2, "")},
        {"empty lines after the body", sealed + "\r\n\n\r\n"},
        {"re-wrapped at 64 from a block on", sealed.substr(0, edge(3)) + lastLines},
    };
    // The characters ':' and '{' stand just outside the armour's range of ';' to 'z'. The position
    // edge(3) + 216 is the start of the block's fourth line, body character 210 of the block; as
    // 210 = 52 * 4 + 2, it falls inside a group of four. In the last row the later position is
    // changed first, because the second change shortens the text and would move it.
    const Row damaged[] = {
        {"a block's first character", replaced(edge(2), 1, "~")},
        {"a block's last character", replaced(edge(2) - 3, 1, "~")},
        {"a block's last CR", replaced(edge(4) - 2, 1, std::string(1, '\0'))},
        {"the body's last character", replaced(sealed.size() - 3, 1, ":")},
        {"in the group that a unit's first line end splits", replaced(edge(3) + 144 + 72, 1, "{")},
        {"after a block laid out otherwise",
         replaced(edge(4) + 5, 1, "~").replace(edge(1) - 2, 2, "\n")},
    };
    const auto path = file("sealed");
    // One thread and eight must agree, both on what opens and on what is damaged.
    for (const unsigned threads : {1u, 8u}) {
        for (const Row& row : opening) {
            writeFile(path, row.sealed);
            ASSERT_EQ(openSealedFile(path, kPassword, {}, threads), Outcome::Done) << row.name;
            EXPECT_TRUE(readFile(path) == content) << row.name << ", " << threads << " threads";
        }
        for (const Row& row : damaged) {
            writeFile(path, row.sealed);
            EXPECT_EQ(openSealedFile(path, kPassword, {}, threads), Outcome::Damaged) << row.name;
            EXPECT_TRUE(readFile(path) == row.sealed) << row.name << ", " << threads << " threads";
        }
    }
}

TEST_F(SealingTest, BodyOutsideTheArmourIsDamaged) {
    const std::string small = sealedOf(allBytes(100));
    // A bad character far beyond the first chunk: nothing is written before all is checked.
    std::string large = sealedOf(randomBytes(std::size_t{1} << 20, 3));
    // The file ends in CR LF, so this is the eighth character from the end of the body, inside its
    // last line.
    large[large.size() - 10] = '~';
    struct Row {
        const char* name;
        std::string sealed;
    };
    std::vector<Row> rows = {{"at the end of a large body", large}};
    // Just below and just above the armour's range, then control characters and codes above 127,
    // which are negative where char is signed and need a correct comparison.
    for (const char bad : {' ', ':', '{', '\0', '\t', '\xFF', '\x80'}) {
        std::string damaged = small;
        // 24 header characters and 2 for the line end come first, so this is character 40 of the
        // first body line.
        damaged[kHeaderLength + 2 + 40] = bad;
        rows.push_back({"in a line", damaged});
    }
    rows.push_back({"after the body", small + "abc\x01\r\n"});
    // The body may follow the header without a line end, so these characters count as body, and
    // '!' lies outside the armour.
    rows.push_back({"on the header line",
                    small.substr(0, kHeaderLength) + "ab!" + small.substr(kHeaderLength)});
    for (const Row& row : rows) {
        EXPECT_EQ(openedOf(row.sealed, Outcome::Damaged), row.sealed) << row.name;
    }
}

TEST_F(SealingTest, PasswordThatWindows1251CannotHoldIsRefusedFirst) {
    const std::string sealed = sealedOf("plain");
    // The first two are valid UTF-8 but hold characters that Windows-1251 has no code for. The
    // last two are not valid UTF-8: a byte that never occurs in it, and a lead byte without its
    // second byte.
    for (const std::string& password :
         {std::string("\xE5\xAF\x86"), std::string("ok\xF0\x9F\x98\x80"), std::string("\xFF"),
          std::string("\xD0")}) {
        const auto plain = file("plain");
        writeFile(plain, "plain");
        EXPECT_EQ(seal(plain, password), Outcome::PasswordNotEncodable);
        EXPECT_EQ(readFile(plain), "plain");
        EXPECT_EQ(openedOf(sealed, Outcome::PasswordNotEncodable, password), sealed);
        // Before anything is read: a missing file does not matter yet.
        EXPECT_EQ(seal(file("missing"), password), Outcome::PasswordNotEncodable);
        EXPECT_EQ(open(file("missing"), password), Outcome::PasswordNotEncodable);
    }
}

TEST_F(SealingTest, SymbolicLinkKeepsPointingAtTheSealedTarget) {
    const auto target = file("target");
    const auto link = file("link");
    writeFile(target, "content");
    fs::create_symlink(target, link);
    ASSERT_EQ(seal(link), Outcome::Done);
    // A replacement made under the link's own name would turn the link into a plain file and leave
    // the target as it was.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(target).substr(0, 8), "[Kolvex]");
    ASSERT_EQ(open(link), Outcome::Done);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(target), "content");
}

TEST_F(SealingTest, HardLinkedFileIsRefused) {
    const auto plain = file("plain");
    writeFile(plain, "content");
    fs::create_hard_link(plain, file("other name"));
    // Putting a new file under one name would leave the other name with the old bytes, so the file
    // is refused in both directions.
    EXPECT_EQ(seal(plain), Outcome::HardLinked);
    EXPECT_EQ(readFile(plain), "content");

    const std::string sealed = sealedOf("content");
    const auto path = file("sealed");
    writeFile(path, sealed);
    fs::create_hard_link(path, file("second name"));
    EXPECT_EQ(open(path), Outcome::HardLinked);
    EXPECT_EQ(readFile(path), sealed);
    // "source" comes from sealedOf; anything beyond these five names would be a stray file.
    EXPECT_EQ(entries(),
              (std::set<std::string>{"plain", "other name", "sealed", "second name", "source"}));
}

// A second Kolvex, or another program, that holds a lock on the file: both operations refuse
// before anything is written, and the lock's holder finds the file as it left it.
TEST_F(SealingTest, AFileLockedElsewhereIsBusy) {
    const std::string sealed = sealedOf("content");
    for (const std::string& content : {std::string("content"), sealed}) {
        const auto path = file("f");
        writeFile(path, content);
        const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(holder, 0);
        // A flock lock belongs to the open file description, so it also stands against a second
        // open in the same process. No other process is needed to play the other program.
        ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(content == sealed ? open(path) : seal(path), Outcome::Busy);
        EXPECT_EQ(readFile(path), content);
        ::close(holder);
        EXPECT_EQ(entries(), (std::set<std::string>{"f", "source"}));
        // Closing the descriptor has released the lock, and the same call now goes through.
        EXPECT_EQ(content == sealed ? open(path) : seal(path), Outcome::Done);
    }
}

// The window offered sealing, but the file was sealed from elsewhere since: sealing it again
// would seal it twice. It stays sealed once, and opens with the first password.
TEST_F(SealingTest, AFileSealedMeanwhileIsNotSealedAgain) {
    const auto path = file("f");
    writeFile(path, "content");
    ASSERT_EQ(seal(path), Outcome::Done);
    const std::string sealed = readFile(path);
    // Another password and another clock, so that a second sealing could not give the same bytes
    // unnoticed.
    EXPECT_EQ(seal(path, "другой пароль", kSpringMorning), Outcome::AlreadySealed);
    EXPECT_EQ(readFile(path), sealed);
    EXPECT_EQ(open(path), Outcome::Done);
    EXPECT_EQ(readFile(path), "content");
    // Only the signature counts: a plain file that merely starts like one line does not.
    writeFile(path, "[Kolvex");
    // One character short of the signature, the file still counts as plain.
    EXPECT_EQ(seal(path), Outcome::Done);
}

// Sets a file's immutable flag for its lifetime; restores the former flags on every path out,
// so that a failing test leaves nothing behind that cannot be removed.
class Immutable {
public:
    explicit Immutable(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY)) {
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &former_) == 0) {
            // Adds the flag to those already set; writing it alone would clear the others.
            int flags = former_ | FS_IMMUTABLE_FL;
            set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~Immutable() {
        // Restores only what was changed: after a failed read former_ is still 0, and writing that
        // would clear the file's real flags.
        if (set_) {
            EXPECT_EQ(::ioctl(fd_, FS_IOC_SETFLAGS, &former_), 0);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // A copy would restore the flags and close the descriptor a second time.
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;

    bool set() const { return set_; }

private:
    int fd_;
    int former_ = 0;
    bool set_ = false;
};

TEST_F(SealingTest, ImmutableFileIsNotWritable) {
    const std::string sealed = sealedOf("content");
    for (const std::string& content : {std::string("content"), sealed}) {
        const auto path = file("f");
        writeFile(path, content);
        Outcome outcome{};
        {
            // Lives only for this block: the flag must be off again before the next round writes
            // the file and before the folder is removed.
            const Immutable immutable(path);
            if (!immutable.set()) {
                GTEST_SKIP() << "the immutable flag cannot be set here (needs root and support)";
            }
            outcome = content == sealed ? open(path) : seal(path);
        }
        EXPECT_EQ(outcome, Outcome::NotWritable);
        EXPECT_EQ(readFile(path), content);
    }
}

// Permission bits count even for a rename that could get past them.
TEST_F(SealingTest, ReadOnlyFileOrFolderIsNotWritable) {
    const std::string sealed = sealedOf("content");
    // Removed so that the folder listing below can expect "f" alone.
    fs::remove(file("source"));
    struct Row {
        const char* name;
        mode_t fileMode;
        mode_t folderMode;
    };
    const Row rows[] = {{"read-only file", 0444, 0755}, {"read-only folder", 0644, 0555}};
    for (const Row& row : rows) {
        for (const std::string& content : {std::string("content"), sealed}) {
            const auto path = file("f");
            writeFile(path, content);
            ASSERT_EQ(::chmod(path.c_str(), row.fileMode), 0);
            test::handOver(path);
            test::handOver(dir_);
            // Comes after the file is written: in a folder of mode 0555 an ordinary user cannot
            // create it.
            ASSERT_EQ(::chmod(dir_.c_str(), row.folderMode), 0);
            Outcome outcome{};
            bool writable = false;
            {
                test::Unprivileged unprivileged;
                writable = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 &&
                           ::faccessat(AT_FDCWD, dir_.c_str(), W_OK, AT_EACCESS) == 0;
                // The operation runs only where the modes really deny writing; otherwise it would
                // succeed and say nothing about them.
                if (!writable) {
                    outcome = content == sealed ? open(path) : seal(path);
                }
            }
            // Made writable again before the skip and the checks, so that the file, and later the
            // folder, can be removed on each path.
            ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
            if (writable) {
                GTEST_SKIP() << "permission bits do not bind this user";
            }
            EXPECT_EQ(outcome, Outcome::NotWritable) << row.name;
            EXPECT_EQ(readFile(path), content) << row.name;
            EXPECT_EQ(entries(), std::set<std::string>{"f"}) << row.name;
            fs::remove(path);
        }
    }
}

// A small file system of its own, so that the folder's free space is known.
class FullDiskTest : public SealingTest {
protected:
    void SetUp() override {
        SealingTest::SetUp();
        disk_ = dir_ / "disk";
        fs::create_directory(disk_);
        smallDisk_.emplace(disk_, "size=1m");
        // A skip in SetUp keeps the test body from running, but TearDown still runs.
        if (!smallDisk_->unavailable().empty()) {
            GTEST_SKIP() << smallDisk_->unavailable();
        }
    }

    void TearDown() override {
        // The small disk lies inside dir_, so it is let go before the base class clears that
        // folder.
        smallDisk_.reset();
        SealingTest::TearDown();
    }

    // Leaves about this much free space on the small disk, once a former file's blocks, given
    // back by its close on a thread of its own, are free.
    void fillLeaving(std::uint64_t free) {
        finishClosing();
        const auto space = fs::space(disk_);
        // The free space asked for must be less than what is available; the subtraction is
        // unsigned and would otherwise wrap to a huge length.
        writeFile(disk_ / "filler", std::string(space.available - free, 'x'));
    }

    std::set<std::string> diskEntries() const { return test::entries(disk_); }

    fs::path disk_;
    std::optional<test::SmallDisk> smallDisk_;
};

TEST_F(FullDiskTest, SealedFileThatCannotFitIsRefused) {
    const auto path = disk_ / "f";
    const std::string content = randomBytes(300000, 5);
    writeFile(path, content);
    // The exact need is 400,000 body characters, 5715 body line ends of two bytes and 26 for the
    // header line: 411,456 bytes.
    fillLeaving(350000); // the sealed file needs about 412 KB
    EXPECT_EQ(seal(path), Outcome::NoSpace);
    EXPECT_EQ(readFile(path), content);
    EXPECT_EQ(diskEntries(), (std::set<std::string>{"f", "filler"}));
}

TEST_F(FullDiskTest, OpenedContentThatCannotFitIsRefused) {
    const auto path = disk_ / "f";
    const std::string content = randomBytes(300000, 5);
    writeFile(path, content);
    ASSERT_EQ(seal(path), Outcome::Done);
    const std::string sealed = readFile(path);
    // Opening needs 300,000 bytes. The sealed file takes more than that itself, but its space
    // cannot be counted on, as it must stay whole until the new content is written.
    fillLeaving(250000);
    EXPECT_EQ(open(path), Outcome::NoSpace);
    EXPECT_EQ(readFile(path), sealed);
    EXPECT_EQ(diskEntries(), (std::set<std::string>{"f", "filler"}));
}

// tests/data/golden.sealed was sealed once with the password "золото-42" at 21.12.2026, 85634.53
// seconds; its content is the 256 byte values 0 to 255 in order, then "Kolvex golden fixture\n".
// Every later build must open it: a failure here means files sealed so far no longer open.
TEST_F(SealingTest, GoldenFixtureOpensAndSealsAlike) {
    const std::string password = "\xD0\xB7\xD0\xBE\xD0\xBB\xD0\xBE\xD1\x82\xD0\xBE-42";
    std::string content;
    for (int code = 0; code < 256; ++code) {
        content.push_back(static_cast<char>(code));
    }
    content += "Kolvex golden fixture\n";
    const std::string golden = readFile(fs::path(KOLVEX_TEST_DATA) / "golden.sealed");
    // The content has 256 + 22 = 278 bytes, hence 371 body characters on six lines and 26 + 371 +
    // 12 = 409 bytes. A fixture whose line ends were converted on checkout already fails here.
    ASSERT_EQ(golden.size(), sealedFileSize(content.size()));

    EXPECT_EQ(openedOf(golden, Outcome::Done, password), content);
    // Opening alone would not notice a change in what sealing writes; with the same clock and
    // password the bytes must match exactly.
    EXPECT_EQ(sealedOf(content, password, kWinterEvening), golden);
}

TEST_F(SealingTest, FileOperationsThatFailThrowAndLeaveNoStrayFile) {
    const std::string sealed = sealedOf("content");
    fs::remove(file("source"));
    for (const auto& operation : std::vector<std::function<Outcome(const fs::path&)>>{
             [this](const fs::path& p) { return seal(p); },
             [this](const fs::path& p) { return open(p); }}) {
        // A missing file and a folder are reported by an exception, not by an Outcome, so callers
        // have to handle both ways.
        EXPECT_THROW((void)operation(file("missing")), FileError);
        EXPECT_THROW((void)operation(dir_), FileError);
        EXPECT_TRUE(entries().empty());
    }
}

TEST_F(SealingTest, UnreadableFileThrowsAndStaysAsItWas) {
    const std::string sealed = sealedOf("content");
    fs::remove(file("source"));
    for (const std::string& content : {std::string("content"), sealed}) {
        const auto path = file("f");
        writeFile(path, content);
        // Write-only: the write bit stays, so that the failure comes from reading and not from a
        // check for writing.
        ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
        test::handOver(path);
        test::handOver(dir_);
        bool threw = false;
        bool readable = false;
        {
            test::Unprivileged unprivileged;
            readable = ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
            try {
                (void)(content == sealed ? open(path) : seal(path));
            } catch (const FileError& error) {
                // Counts only when the error names this very file.
                threw = error.path() == path.string();
            }
        }
        if (readable) {
            GTEST_SKIP() << "a write-only file stays readable for this user";
        }
        EXPECT_TRUE(threw);
        // Readable again to look at it: as an ordinary user the test owns the write-only file.
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        EXPECT_EQ(readFile(path), content);
        EXPECT_EQ(entries(), std::set<std::string>{"f"});
        fs::remove(path);
    }
}

} // namespace
} // namespace kolvex

namespace kolvex {
namespace {

// Sealing, opening and digests on several threads at once, as the window's work, its look at a
// path and a stale look can run: each gives the bytes it gives alone, as every key schedule
// holds the one generator to itself.
TEST_F(SealingTest, OperationsAtOnceGiveTheBytesEachGivesAlone) {
    const std::string content = allBytes(3000);
    const fs::path reference = file("reference");
    writeFile(reference, content);
    // Sealed alone and on one thread, this is what each concurrent run is compared with. The path
    // differs there, but clock, password and content are the same, and so must the bytes be.
    ASSERT_EQ(sealFile(reference.string(), kPassword, kWinterEvening, {}, 1), Outcome::Done);
    const std::string sealed = readFile(reference);
    const std::string digest = Hash(content);

    // Eight threads of 30 rounds make 240 runs of sealing, digest and opening.
    constexpr int kThreads = 8;
    constexpr int kRounds = 30;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, as the loop changes it while threads run. The
        // rest is captured by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            // Each thread has a file of its own; on a shared one they would meet each other's
            // locks and replacements.
            const fs::path path = file("f" + std::to_string(t));
            for (int round = 0; round < kRounds; ++round) {
                writeFile(path, content);
                // The order counts: the sealed bytes are read before opening puts the content
                // back, and the first mismatch ends the round's checks.
                if (sealFile(path.string(), kPassword, kWinterEvening, {}, 1) != Outcome::Done ||
                    readFile(path) != sealed || Hash(content) != digest ||
                    openSealedFile(path.string(), kPassword, {}, 1) != Outcome::Done ||
                    readFile(path) != content) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // Joined before the counter is read and before the variables that the threads use go out
        // of scope.
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace kolvex
