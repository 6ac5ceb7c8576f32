#include "container/Sealing.h"
#include "support/TestFiles.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace kolvex::test {
namespace {

using namespace std::chrono_literals;

const std::string kGoldenPassword = "\xD0\xB7\xD0\xBE\xD0\xBB\xD0\xBE\xD1\x82\xD0\xBE-42";

std::string goldenContent() {
    std::string content;
    for (int code = 0; code < 256; ++code) {
        content.push_back(static_cast<char>(code));
    }
    return content + "Kolvex golden fixture\n";
}

int exitStatus(int waited) {
    return WIFEXITED(waited) ? WEXITSTATUS(waited) : 1000 + WTERMSIG(waited);
}

// In a child process: becomes kolvex-cli with the arguments, working in the folder.
[[noreturn]] void execCli(const fs::path& folder, const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(KOLVEX_CLI)};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    if (::chdir(folder.c_str()) == 0) {
        ::execv(KOLVEX_CLI, argv.data());
    }
    ::_exit(127);
}

// kolvex-cli in a pseudo-terminal of its own, which is its controlling terminal and its
// standard error: what a user at a terminal types and sees.
class Terminal {
public:
    Terminal(const fs::path& folder, const std::vector<std::string>& arguments) {
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            execCli(folder, arguments);
        }
    }
    ~Terminal() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool started() const { return pid_ > 0; }

    // Reads what the program shows until text appears (true) or 30 s pass (false).
    bool waitFor(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (shown_.find(text, seen_) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end || !readSome()) {
                return false;
            }
        }
        seen_ = shown_.find(text, seen_) + text.size();
        return true;
    }

    void type(const std::string& keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Whether the terminal shows what is typed, as the program left it.
    bool echoes() const {
        termios settings{};
        EXPECT_EQ(tcgetattr(master_, &settings), 0);
        return (settings.c_lflag & ECHO) != 0;
    }

    // The exit status, once everything it showed is read.
    int finish() {
        while (readSome()) {
        }
        int waited = 0;
        EXPECT_EQ(::waitpid(pid_, &waited, 0), pid_);
        waited_ = true;
        return exitStatus(waited);
    }

    const std::string& shown() const { return shown_; }

private:
    bool readSome() {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, 30000) <= 0) {
            return false;
        }
        char chunk[4096];
        const ssize_t got = ::read(master_, chunk, sizeof chunk);
        if (got <= 0) {
            return false; // EIO once the program has closed the terminal
        }
        shown_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool waited_ = false;
    std::string shown_;
    std::size_t seen_ = 0;
};

// kolvex-cli from a script: no terminal, the password from a file; what it printed, and how it
// ended.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

class CliTest : public TempFolder {
protected:
    Ran run(const std::vector<std::string>& arguments) {
        const fs::path out = file("out.txt");
        const fs::path err = file("err.txt");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setsid(); // no controlling terminal: /dev/tty cannot be opened
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::dup2(in, 0);
            execCli(dir_, arguments);
        }
        int waited = 0;
        ::waitpid(pid, &waited, 0);
        Ran result{exitStatus(waited), readFile(out), readFile(err)};
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    // The password file, with the line end a user's editor leaves.
    std::string passwordFile(const std::string& password) {
        writeFile(file("password"), password + "\n");
        return file("password").string();
    }

    void golden(const std::string& name) {
        fs::copy_file(fs::path(KOLVEX_TEST_DATA) / "golden.sealed", file(name));
    }
};

TEST_F(CliTest, SealingAsksTwiceWithoutEchoAndOpensToTheSameBytes) {
    const std::string content = allBytes(100000);
    writeFile(file("report.docx"), content);
    Terminal terminal(dir_, {"seal", "report.docx"});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitFor("Пароль: ")) << terminal.shown();
    EXPECT_FALSE(terminal.echoes());
    terminal.type("тайна 1\n");
    ASSERT_TRUE(terminal.waitFor("Подтверждение пароля: ")) << terminal.shown();
    EXPECT_FALSE(terminal.echoes());
    terminal.type("тайна 1\n");
    EXPECT_EQ(terminal.finish(), 0) << terminal.shown();
    EXPECT_EQ(terminal.shown().find("тайна"), std::string::npos) << terminal.shown();
    EXPECT_TRUE(terminal.echoes());

    // What the window's core opens, and what kolvex-cli opens, is the former content.
    const std::string sealed = readFile(file("report.docx"));
    ASSERT_EQ(sealed.rfind("[Kolvex]", 0), 0U);
    EXPECT_EQ(openSealedFile(file("report.docx"), "тайна 1"), Outcome::Done);
    EXPECT_EQ(readFile(file("report.docx")), content);
    writeFile(file("report.docx"), sealed);
    const Ran opened = run({"--password-file", passwordFile("тайна 1"), "open", "report.docx"});
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(readFile(file("report.docx")), content);
}

TEST_F(CliTest, PasswordsThatDifferAreRefusedAndTheFileIsLeftAlone) {
    writeFile(file("report.docx"), "content");
    Terminal terminal(dir_, {"seal", "report.docx"});
    ASSERT_TRUE(terminal.waitFor("Пароль: ")) << terminal.shown();
    terminal.type("one\n");
    ASSERT_TRUE(terminal.waitFor("Подтверждение пароля: ")) << terminal.shown();
    terminal.type("two\n");
    EXPECT_EQ(terminal.finish(), 3);
    EXPECT_NE(terminal.shown().find("Пароли не совпадают!"), std::string::npos) << terminal.shown();
    EXPECT_EQ(readFile(file("report.docx")), "content");
}

TEST_F(CliTest, CtrlCAtThePromptEndsWithTheEchoBack) {
    golden("golden.sealed");
    Terminal terminal(dir_, {"open", "golden.sealed"});
    ASSERT_TRUE(terminal.waitFor("Пароль: ")) << terminal.shown();
    ASSERT_FALSE(terminal.echoes());
    terminal.type("\x03");
    EXPECT_EQ(terminal.finish(), 130) << terminal.shown();
    EXPECT_TRUE(terminal.echoes());
    EXPECT_EQ(readFile(file("golden.sealed")),
              readFile(fs::path(KOLVEX_TEST_DATA) / "golden.sealed"));
}

// Ctrl+C once the progress shows: the work stops, the file is as it was and nothing is left
// beside it; the file after it is not touched.
TEST_F(CliTest, CtrlCDuringTheWorkLeavesTheFileAsItWas) {
    const fs::path big = file("big.bin");
    {
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{4} << 30), 0); // 4 GiB of zeros, most of them a hole
        ASSERT_EQ(::pwrite(fd, "start", 5, 0), 5);
        ::close(fd);
    }
    writeFile(file("next.txt"), "next");
    struct stat before {};
    ASSERT_EQ(::stat(big.c_str(), &before), 0);
    Terminal terminal(dir_, {"seal", "big.bin", "next.txt"});
    ASSERT_TRUE(terminal.waitFor("Пароль: "));
    terminal.type("p\n");
    ASSERT_TRUE(terminal.waitFor("Подтверждение пароля: "));
    terminal.type("p\n");
    ASSERT_TRUE(terminal.waitFor("Кодирование файла «big.bin»…")) << terminal.shown();
    terminal.type("\x03");
    EXPECT_EQ(terminal.finish(), 130) << terminal.shown();
    EXPECT_NE(terminal.shown().find("Работа прервана: файл «big.bin» не изменён."),
              std::string::npos)
        << terminal.shown();
    struct stat after {};
    ASSERT_EQ(::stat(big.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    char head[8] = {};
    const int fd = ::open(big.c_str(), O_RDONLY);
    ASSERT_EQ(::read(fd, head, sizeof head), 8);
    ::close(fd);
    EXPECT_EQ(std::string(head, 8), std::string("start\0\0\0", 8));
    EXPECT_EQ(readFile(file("next.txt")), "next");
    EXPECT_EQ(entries(), (std::set<std::string>{"big.bin", "next.txt"}));
}

TEST_F(CliTest, TheReferenceFixtureOpensAndTellsItsState) {
    golden("golden.sealed");
    writeFile(file("plain.txt"), "plain");
    const Ran status = run({"status", "golden.sealed", "plain.txt"});
    EXPECT_EQ(status.status, 6);
    EXPECT_EQ(status.out, "golden.sealed: закодирован\nplain.txt: не закодирован\n");

    // The password file's line end is not part of the password; no terminal, no progress.
    const Ran opened =
        run({"--password-file", passwordFile(kGoldenPassword), "open", "golden.sealed"});
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(opened.err, "");
    EXPECT_EQ(readFile(file("golden.sealed")), goldenContent());
}

// What a killed run left beside a file: status, like the window's look, removes the plain
// former file that the sealed file holds all of, and says so; opening names another program's.
TEST_F(CliTest, LeftoversOfAnInterruptedRunAreRemovedOrNamed) {
    golden("doc");
    writeFile(file(".doc.kolvex-Ab12Cd"), goldenContent());
    writeFile(file(".doc.kolvex-Zz99Yy"), "their version");
    const Ran status = run({"status", "doc"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out, "doc: закодирован\n");
    // The summary, then the names.
    EXPECT_EQ(status.err,
              "kolvex-cli: Рядом с файлом 1 файл мог остаться от прерванной работы Kolvex, но его "
              "содержимого нет в самом файле. Kolvex его не удалял: проверьте его и удалите, если "
              "он не нужен.\nРядом с файлом 1 файл от прерванной работы Kolvex удалён: всё его "
              "содержимое есть в самом файле.\n«" +
                  file(".doc.kolvex-Zz99Yy").string() +
                  "» (в нём незакодированное содержимое, 13 байт): оставлен: его содержимого нет "
                  "в самом файле.\n«" +
                  file(".doc.kolvex-Ab12Cd").string() + "» (в нём незакодированное содержимое, " +
                  std::to_string(goldenContent().size()) + " байт): удалён.\n");
    EXPECT_FALSE(fs::exists(file(".doc.kolvex-Ab12Cd")));

    const Ran opened = run({"--password-file", passwordFile(kGoldenPassword), "open", "doc"});
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_NE(opened.err.find("Kolvex его не удалял"), std::string::npos) << opened.err;
    EXPECT_EQ(readFile(file(".doc.kolvex-Zz99Yy")), "their version");
    EXPECT_EQ(readFile(file("doc")), goldenContent());
}

// Each outcome its own status and the window's words; a file that fails does not stop the next.
TEST_F(CliTest, EachOutcomeHasItsStatusAndTheNextFileIsStillTaken) {
    const std::string password = passwordFile("secret");
    writeFile(file("plain.txt"), "plain");
    golden("wrong.sealed");
    writeFile(file("busy.sealed"), "busy");
    writeFile(file("sealed.txt"), "to seal");
    ASSERT_EQ(run({"--password-file", password, "seal", "sealed.txt", "busy.sealed"}).status, 0);
    const std::string busySealed = readFile(file("busy.sealed"));
    const std::string damagedSealed = [&] {
        std::string text = readFile(file("sealed.txt"));
        text[30] = '\x01'; // a body character outside the armour
        return text;
    }();
    writeFile(file("damaged.sealed"), damagedSealed);
    const int lock = ::open(file("busy.sealed").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string words;
    };
    const std::vector<Case> cases{
        {{"open", "wrong.sealed"}, 1, "wrong.sealed: Извините, пароль не правильный!"},
        {{"open", "damaged.sealed"}, 4, "Файл повреждён"},
        {{"open", "busy.sealed"}, 5, "Файл занят"},
        {{"open", "plain.txt"}, 6, "Файл «plain.txt» не закодирован"},
        {{"seal", "sealed.txt"}, 7, "Файл «sealed.txt» уже закодирован."},
        {{"seal", "missing"}, 8, "Файл «missing» не найден"},
        {{"open", "missing", "sealed.txt"}, 8, "Файл «missing» не найден"},
        {{"secret"}, 2, "неизвестная команда «secret»"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"--password-file", password};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Ran result = run(arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments[0] << " " << c.arguments.back();
        EXPECT_NE(result.err.find(c.words), std::string::npos) << result.err;
    }
    ::close(lock);
    EXPECT_EQ(readFile(file("busy.sealed")), busySealed);
    EXPECT_EQ(readFile(file("damaged.sealed")), damagedSealed);
    // The failing "missing" before it did not keep sealed.txt from being opened.
    EXPECT_EQ(readFile(file("sealed.txt")), "to seal");
}

} // namespace
} // namespace kolvex::test
