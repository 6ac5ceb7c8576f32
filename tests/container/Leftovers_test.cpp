// What an interrupted sealing or opening may leave beside a file, and what the next run does with
// it: removed only when the file itself holds every byte of it, kept and reported otherwise, and
// not looked at when it is not such a file or is still in use.
#include "container/Leftovers.h"
#include "container/Sealing.h"
#include "support/FixedClock.h"
#include "support/TestFiles.h"
#include "words/LeftoverWords.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace kolvex {
namespace {

namespace fs = std::filesystem;
using Fate = Leftover::Fate;
using test::readFile;
using test::writeFile;

const test::FixedClock kClock({26, 12, 2026, 3600.25f});
// A dot, the file's own name "f", ".kolvex-" and six characters. The rows on names below each
// break one part of this pattern.
constexpr const char* kLeftover = ".f.kolvex-Ab12Cd";

// Each test starts with "f" sealed and with both of its forms in memory, so it can put either form
// back or build a leftover from it.
class LeftoversTest : public test::TempFolder {
protected:
    void SetUp() override {
        // The base goes first, because file() below gives paths in its temporary folder.
        TempFolder::SetUp();
        // Several blocks, so that the comparison runs on the ring's threads.
        plain_ = test::allBytes(300001);
        writeFile(file("f"), plain_);
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty sealed_.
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

// The file rows hold plain_ beside the sealed "f", which would be removed under a proper name. So
// only the name or the kind of entry can be what spares them.
TEST_F(LeftoversTest, OnlyFilesUnderTheFilesOwnHiddenNamesThatNoOneHolds) {
    struct Row {
        const char* what;
        std::function<void()> make; // beside the sealed file, with the plain content
    };
    const auto plainAt = [this](const char* name) {
        // The name is captured by value, since the parameter is gone by the time the row runs.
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
        // Empty means that such an entry is not even reported as kept.
        EXPECT_TRUE(tidyLeftovers(file("f").string()).empty());
        EXPECT_EQ(entries(), before);
        for (const auto& entry : fs::directory_iterator(dir_)) {
            // "f" must stay, as SetUp runs once for the whole table. The rest must go, because
            // later rows use the same names again and creating a link fails where one exists.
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

// The look, run on a thread of its own; a look that does not end within a generous bound is a
// hang, which would keep the test from ending too.
std::vector<Leftover> lookWithin(const fs::path& path, const std::atomic<bool>* cancel) {
    std::packaged_task<std::vector<Leftover>()> look(
        [path, cancel] { return tidyLeftovers(path.string(), cancel); });
    std::future<std::vector<Leftover>> found = look.get_future();
    std::thread(std::move(look)).detach();
    if (found.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        ADD_FAILURE() << "the look beside " << path << " does not end";
        std::abort();
    }
    return found.get();
}

// Whether the process has the file open now.
bool openHere(const fs::path& path) {
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path(), ignored) == path) {
            return true;
        }
    }
    return false;
}

// Another program cuts a large leftover while it is compared, or the user cancels the look: the
// comparison ends either way, and the leftover is kept. The moment is caught from outside, so a
// try may come too late (the comparison over, the leftover rightly removed); one of a few is
// caught in time.
TEST_F(LeftoversTest, AComparisonEndsWhenTheLeftoverIsCutOrTheLookCancelled) {
    const std::string plain = test::allBytes(std::size_t{64} << 20);
    writeFile(file("f"), plain);
    ASSERT_EQ(sealFile(file("f").string(), "пароль", kClock), Outcome::Done);
    const std::string sealed = readFile(file("f"));
    for (const bool cut : {true, false}) {
        SCOPED_TRACE(cut ? "cut" : "cancelled");
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            writeFile(file(kLeftover), plain);
            std::atomic<bool> cancel = false;
            std::atomic<bool> done = false;
            std::thread other([&] {
                while (!done && !openHere(file(kLeftover))) {
                }
                if (done) {
                    return;
                }
                if (cut) {
                    ASSERT_EQ(::truncate(file(kLeftover).c_str(), 1 << 20), 0);
                } else {
                    cancel = true;
                }
            });
            const std::vector<Leftover> found = lookWithin(file("f"), &cancel);
            done = true;
            other.join();
            EXPECT_EQ(readFile(file("f")), sealed);
            if (!fs::exists(file(kLeftover))) { // compared and removed before it was cut
                ASSERT_EQ(found.size(), 1u);
                EXPECT_EQ(found[0].fate, Fate::Removed);
                continue;
            }
            caught = true;
            if (cut) {
                ASSERT_EQ(found.size(), 1u);
                EXPECT_EQ(found[0].fate, Fate::Changed);
                EXPECT_EQ(fs::file_size(file(kLeftover)), 1u << 20);
            } else {
                EXPECT_TRUE(found.empty());
                EXPECT_EQ(fs::file_size(file(kLeftover)), plain.size());
            }
            fs::remove(file(kLeftover));
        }
        EXPECT_TRUE(caught);
    }
}

// Another program exchanges the names of a redundant leftover and of a file with other content,
// over and over, while the look compares and removes: whichever the name stands for when it is
// removed, the other content is never lost.
TEST_F(LeftoversTest, AnExchangeOfNamesMeanwhileNeverGetsAnotherFileRemoved) {
    std::string other = plain_;
    other.back() ^= 1;
    std::map<Fate, int> fates;
    for (int run = 0; run < 200; ++run) {
        writeFile(file(kLeftover), plain_);
        writeFile(file("other"), other);
        std::atomic<bool> done = false;
        std::thread exchanging([&] {
            while (!done) {
                ::renameat2(AT_FDCWD, file(kLeftover).c_str(), AT_FDCWD, file("other").c_str(),
                            RENAME_EXCHANGE);
            }
        });
        const std::vector<Leftover> found = tidyLeftovers(file("f").string());
        done = true;
        exchanging.join();
        for (const Leftover& leftover : found) {
            ++fates[leftover.fate];
        }
        int others = 0;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename() != "f") {
                others += readFile(entry.path()) == other ? 1 : 0;
                fs::remove(entry.path());
            }
        }
        ASSERT_EQ(others, 1) << "run " << run;
        ASSERT_EQ(readFile(file("f")), sealed_);
    }
    std::cout << "fates over the runs: " << fates[Fate::Removed] << " removed, "
              << fates[Fate::Unique] << " kept as other content, " << fates[Fate::NameTaken]
              << " kept as their name was taken\n";
}

// Names planted beside a file, more than its descriptors allow: the file is still sealed and
// opened, only a bounded number is compared, and the rest are named as not checked.
TEST_F(LeftoversTest, NamesPlantedBesideAFileNeitherBlockItNorAreAllCompared) {
    constexpr int kPlanted = 2000;
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < kPlanted; ++i) {
        std::string name = ".f.kolvex-";
        for (int k = 0, n = i; k < 6; ++k, n /= 62) {
            name += kLetters[n % 62];
        }
        writeFile(file(name), "planted " + std::to_string(i));
    }
    rlimit former{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &former), 0);
    rlimit limited = former;
    limited.rlim_cur = std::min<rlim_t>(former.rlim_cur, 1024);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limited), 0);
    std::vector<Leftover> told;
    Progress progress;
    progress.leftover = [&told](const Leftover& leftover) { told.push_back(leftover); };
    const Outcome outcome = openSealedFile(file("f").string(), "пароль", progress);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &former), 0);
    EXPECT_EQ(outcome, Outcome::Done);
    EXPECT_EQ(readFile(file("f")), plain_);
    ASSERT_EQ(told.size(), std::size_t{kPlanted});
    std::map<Fate, int> fates;
    for (const Leftover& leftover : told) {
        ++fates[leftover.fate];
    }
    EXPECT_EQ(fates,
              (std::map<Fate, int>{{Fate::Unique, kLeftoversComparedPerLook},
                                   {Fate::NotChecked, kPlanted - kLeftoversComparedPerLook}}));
    // One line for each fate, and every name in the details.
    const words::LeftoverNotice notice = words::describeLeftovers(told);
    EXPECT_EQ(notice.summary,
              "Рядом с файлом 64 файла могли остаться от прерванной работы Kolvex, но их "
              "содержимого нет в самом файле. Kolvex их не удалял: проверьте их и удалите, если "
              "они не нужны.\nЕщё 1\u00a0936 файлов под именами, которые даёт Kolvex, не "
              "проверены: за один раз Kolvex сравнивает с файлом не больше 64 таких файлов. "
              "Kolvex их не удалял.");
    EXPECT_EQ(std::count(notice.names.begin(), notice.names.end(), '\n'), kPlanted - 1);
    EXPECT_TRUE(notice.names.ends_with("): не проверялся.")) << notice.names.substr(0, 200);
    EXPECT_EQ(entries().size(), std::size_t{kPlanted} + 1);
}

// Under the file's hidden names: a FIFO, a device, another user's file. None can be what a
// replacement of the file left, and none is opened (opening a device can act on it) or removed.
TEST_F(LeftoversTest, WhatNoReplacementOfTheFileMadeIsNeitherOpenedNorRemoved) {
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::mkfifo(file(".f.kolvex-Fifo00").c_str(), 0600), 0);
    if (root) {
        ASSERT_EQ(::mknod(file(".f.kolvex-Devi00").c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0);
        writeFile(file(".f.kolvex-Othe00"), plain_);
        ASSERT_EQ(::chown(file(".f.kolvex-Othe00").c_str(), 12345, 12345), 0);
    }
    const std::set<std::string> before = entries();
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir_.c_str(), IN_OPEN), 0);

    const std::vector<Leftover> found = tidyLeftovers(file("f").string());

    alignas(inotify_event) char events[65536];
    const ssize_t got = ::read(watch, events, sizeof events);
    std::set<std::string> opened;
    for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0) {
            opened.insert(event->name);
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
    ::close(watch);
    EXPECT_EQ(opened, std::set<std::string>{"f"});
    EXPECT_EQ(entries(), before);
    if (root) {
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].path, file(".f.kolvex-Othe00").string());
        EXPECT_EQ(found[0].fate, Fate::OtherOwner);
        EXPECT_FALSE(found[0].read);
    } else {
        EXPECT_TRUE(found.empty());
    }
}

// A redundant leftover in a folder the user may not change: kept, and the words say that every
// byte of it is in the file, and why it stays.
TEST_F(LeftoversTest, ARedundantLeftoverThatCannotBeRemovedIsToldSo) {
    writeFile(file(kLeftover), plain_);
    test::handOver(dir_);
    test::handOver(file("f"));
    test::handOver(file(kLeftover));
    std::vector<Leftover> found;
    {
        const test::Unprivileged unprivileged;
        ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
        found = tidyLeftovers(file("f").string());
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].fate, Fate::NotRemoved);
    EXPECT_EQ(found[0].error, EACCES);
    EXPECT_EQ(readFile(file(kLeftover)), plain_);
    const words::LeftoverNotice notice = words::describeLeftovers(found);
    EXPECT_EQ(notice.summary, "Рядом с файлом 1 файл от прерванной работы Kolvex не удалось "
                              "удалить, хотя всё его содержимое есть в самом файле: он не нужен, "
                              "его может удалить тот, у кого есть на это право.");
    EXPECT_EQ(notice.names, "«" + file(kLeftover).string() +
                                "» (в нём незакодированное содержимое, 300\u00a0001 байт): не "
                                "удалён: нет права изменять папку, в которой он лежит.");
}

} // namespace
} // namespace kolvex
