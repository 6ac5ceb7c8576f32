// What an interrupted sealing or opening may leave beside a file, and what the next run does with
// it: removed only when the file itself holds every byte of it, kept and reported otherwise, and
// not looked at when it is not such a file or is still in use.
#include "container/Leftovers.h"
#include "container/Sealing.h"
#include "support/FixedClock.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using Fate = Leftover::Fate;
using test::readFile;
using test::writeFile;

const test::FixedClock kClock({26, 12, 2026, 3600.25f});
constexpr const char* kLeftover = ".f.kolvex-Ab12Cd";

class LeftoversTest : public test::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        // Several blocks, so that the comparison runs on the ring's threads.
        plain_ = test::allBytes(300001);
        writeFile(file("f"), plain_);
        ASSERT_EQ(sealFile(file("f").string(), "пароль", kClock), Outcome::Done);
        sealed_ = readFile(file("f"));
    }

    std::string plain_;
    std::string sealed_;
};

TEST_F(LeftoversTest, RemovedOnlyWhenTheFileHoldsEveryByteOfIt) {
    struct Row {
        const char* what;
        bool fileSealed;
        std::function<std::string(const std::string& plain, const std::string& sealed)> leftover;
        bool removed;
    };
    const Row rows[] = {
        {"the plain former file after sealing", true, [](auto& p, auto&) { return p; }, true},
        {"plain content written in part", true, [](auto& p, auto&) { return p.substr(0, 99999); },
         true},
        {"the sealed former file after opening", false, [](auto&, auto& s) { return s; }, true},
        {"sealed text cut in a line", false, [](auto&, auto& s) { return s.substr(0, 150001); },
         true},
        {"cut in the header line", false, [](auto&, auto& s) { return s.substr(0, 20); }, false},
        {"empty", false, [](auto&, auto&) { return std::string(); }, true},
        {"another version of the content", true,
         [](auto& p, auto&) {
             std::string other = p;
             other[250000] ^= 1;
             return other;
         },
         false},
        {"another body under the same header", false,
         [](auto&, auto& s) {
             std::string other = s;
             other[200000] = other[200000] == 'a' ? 'b' : 'a';
             return other;
         },
         false},
        {"plain beside plain", false, [](auto& p, auto&) { return p.substr(1); }, false},
        {"sealed beside sealed", true, [](auto&, auto& s) { return s; }, false},
        {"longer than what the file gives", true, [](auto& p, auto&) { return p + "x"; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string content = row.fileSealed ? sealed_ : plain_;
        const std::string left = row.leftover(plain_, sealed_);
        writeFile(file("f"), content);
        writeFile(file(kLeftover), left);

        const std::vector<Leftover> found = tidyLeftovers(file("f").string());
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].path, file(kLeftover).string());
        EXPECT_EQ(found[0].fate, row.removed ? Fate::Removed : Fate::Unique);
        EXPECT_TRUE(found[0].read);
        EXPECT_EQ(found[0].sealed, left.starts_with("[Kolvex]"));
        EXPECT_EQ(found[0].size, left.size());
        EXPECT_EQ(fs::exists(file(kLeftover)), !row.removed);
        EXPECT_EQ(readFile(file("f")), content);
        fs::remove(file(kLeftover));
    }
}

TEST_F(LeftoversTest, OnlyFilesUnderTheFilesOwnHiddenNamesThatNoOneHolds) {
    struct Row {
        const char* what;
        std::function<void()> make; // beside the sealed file, with the plain content
    };
    const auto plainAt = [this](const char* name) {
        return [this, name] { writeFile(file(name), plain_); };
    };
    const Row rows[] = {
        {"five letters", plainAt(".f.kolvex-Ab12C")},
        {"another file's name", plainAt(".g.kolvex-Ab12Cd")},
        {"a letter outside the name's alphabet", plainAt(".f.kolvex-Ab12C_")},
        {"a second name of a file",
         [this] {
             writeFile(file("copy"), plain_);
             fs::create_hard_link(file("copy"), file(kLeftover));
         }},
        {"a link",
         [this] {
             writeFile(file("copy"), plain_);
             fs::create_symlink(file("copy"), file(kLeftover));
         }},
        {"a folder", [this] { fs::create_directory(file(kLeftover)); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.make();
        const std::set<std::string> before = entries();
        EXPECT_TRUE(tidyLeftovers(file("f").string()).empty());
        EXPECT_EQ(entries(), before);
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename() != "f") {
                fs::remove(entry.path());
            }
        }
    }
}

// A lock on the leftover means a run still at work on it; one on the file, a run on the file.
TEST_F(LeftoversTest, NothingIsTouchedWhileARunHoldsTheLeftoverOrTheFile) {
    writeFile(file(kLeftover), plain_);
    for (const char* held : {kLeftover, "f"}) {
        SCOPED_TRACE(held);
        const int fd = ::open(file(held).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        EXPECT_TRUE(tidyLeftovers(file("f").string()).empty());
        EXPECT_TRUE(fs::exists(file(kLeftover)));
        ::close(fd);
    }
    // Let go, it goes.
    const std::vector<Leftover> found = tidyLeftovers(file("f").string());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fate, Fate::Removed);
}

// Sealing and opening deal with them first, and tell of each.
TEST_F(LeftoversTest, SealingAndOpeningTellWhatTheyFound) {
    writeFile(file(kLeftover), plain_);
    writeFile(file(".f.kolvex-Zz99Yy"), "another program's version");
    std::vector<Leftover> told;
    Progress progress;
    progress.leftover = [&told](const Leftover& leftover) { told.push_back(leftover); };
    ASSERT_EQ(openSealedFile(file("f").string(), "пароль", progress), Outcome::Done);
    ASSERT_EQ(told.size(), 2u);
    std::sort(told.begin(), told.end(),
              [](const Leftover& a, const Leftover& b) { return a.path < b.path; });
    EXPECT_EQ(told[0].path, file(kLeftover).string());
    EXPECT_EQ(told[0].fate, Fate::Removed);
    EXPECT_EQ(told[1].path, file(".f.kolvex-Zz99Yy").string());
    EXPECT_EQ(told[1].fate, Fate::Unique);
    EXPECT_EQ(entries(), (std::set<std::string>{".f.kolvex-Zz99Yy", "f"}));
    EXPECT_EQ(readFile(file("f")), plain_);

    told.clear();
    ASSERT_EQ(sealFile(file("f").string(), "пароль", kClock, progress), Outcome::Done);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].fate, Fate::Unique);
}

} // namespace
} // namespace kolvex
