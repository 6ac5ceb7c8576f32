#include "container/Sealing.h"
#include "format/Hash.h"
#include "support/IdleWriter.h"
#include "support/SmallDisk.h"
#include "support/SparseFile.h"
#include "support/TestFiles.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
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
    // Dropped to another user for a while (Unprivileged), the process is that user wholly here:
    // one whose real and effective users differ runs undumpable, and the sanitizers' leak check
    // then fails at its end, changing its status.
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if ((user != ::getuid() || group != ::getgid()) &&
        (::setresgid(group, group, group) != 0 || ::setresuid(user, user, user) != 0)) {
        ::_exit(126);
    }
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

    // Answers sealing's two prompts with the password.
    void sealWith(const std::string& password) {
        ASSERT_TRUE(waitFor("Пароль: ")) << shown_;
        type(password + "\n");
        ASSERT_TRUE(waitFor("Подтверждение пароля: ")) << shown_;
        type(password + "\n");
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

    void signal(int number) const { ASSERT_EQ(::kill(pid_, number), 0); }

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

// 1 GiB of zeros after "start", most of it a hole: large enough that its sealing is under way
// when Ctrl+C comes, without taking the disk.
void sparse(const fs::path& path) {
    ASSERT_TRUE(makeSparseFile(path.string(), std::uint64_t{1} << 30));
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "start", 5, 0), 5);
    ::close(fd);
}

// The very file it was, with the same content.
void expectUnchanged(const fs::path& path, const struct stat& before) {
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    char head[8] = {};
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_EQ(::read(fd, head, sizeof head), 8);
    ::close(fd);
    EXPECT_EQ(std::string(head, 8), std::string("start\0\0\0", 8));
}

// kolvex-cli from a script: no terminal, the password from a file; what it printed, and how it
// ended.
struct Ran {
    int status;
    std::string out;
    std::string err;
};

// How a child's standard streams are set up where the defaults (no input, the output and the
// errors to files) do not do, and whether its address space is limited.
struct Streams {
    int input = -1;
    int output = -1;
    int error = -1;
    bool memoryLimited = false;
};

// An address space in which kolvex-cli runs, but which an input held whole in memory fills long
// before it ends. The sanitizers' shadow memory cannot live in it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr rlim_t kAddressLimit = RLIM_INFINITY;
#else
constexpr rlim_t kAddressLimit = rlim_t{256} << 20;
#endif

class CliTest : public TempFolder {
protected:
    // kolvex-cli started from a script: no controlling terminal, so /dev/tty cannot be opened.
    pid_t start(const std::vector<std::string>& arguments, const Streams& streams = {}) {
        const fs::path out = file("out.txt");
        const fs::path err = file("err.txt");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setsid();
            const int o = streams.output >= 0
                              ? streams.output
                              : ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = streams.error >= 0
                              ? streams.error
                              : ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = streams.input >= 0 ? streams.input : ::open("/dev/null", O_RDONLY);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::dup2(in, 0);
            const rlimit limit{kAddressLimit, kAddressLimit};
            if (streams.memoryLimited && ::setrlimit(RLIMIT_AS, &limit) != 0) {
                ::_exit(126);
            }
            execCli(dir_, arguments);
        }
        return pid;
    }

    // What the child started printed, and how it ended.
    Ran finish(pid_t pid) {
        int waited = 0;
        EXPECT_EQ(::waitpid(pid, &waited, 0), pid);
        Ran result{exitStatus(waited), "", ""};
        for (auto [name, text] : {std::pair{"out.txt", &result.out}, {"err.txt", &result.err}}) {
            if (fs::exists(file(name))) {
                *text = readFile(file(name));
            }
        }
        fs::remove(file("out.txt"));
        fs::remove(file("err.txt"));
        return result;
    }

    Ran run(const std::vector<std::string>& arguments, const Streams& streams = {}) {
        return finish(start(arguments, streams));
    }

    // A command, the status it ends with and words its standard error holds.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string words;
    };
    // Each case run with the password of passwordFile.
    void expectEach(const std::string& passwordFile, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            std::vector<std::string> arguments{"--password-file", passwordFile};
            arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
            const Ran result = run(arguments);
            EXPECT_EQ(result.status, c.status) << c.arguments[0] << " " << c.arguments.back();
            EXPECT_NE(result.err.find(c.words), std::string::npos) << result.err;
        }
    }

    // As finish, but a child that does not end within 30 s is killed (status 1009).
    Ran finishOrKill(pid_t pid) {
        const auto ending = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        pollfd ended{ending, POLLIN, 0};
        if (::poll(&ended, 1, 30000) != 1) {
            ::kill(pid, SIGKILL);
        }
        ::close(ending);
        return finish(pid);
    }

    // The password file, with the line end a user's editor leaves.
    std::string passwordFile(const std::string& password) {
        writeFile(file("password"), password + "\n");
        return file("password").string();
    }

    // Seals a file of its own with the password file's content as kolvex-cli reads it; the
    // status, and whether the core opens the file with expected.
    std::pair<int, bool> sealAndOpen(const std::string& passwordFileContent,
                                     const std::string& expected) {
        writeFile(file("password"), passwordFileContent);
        writeFile(file("doc.txt"), "content");
        const Ran sealed = run({"--password-file", file("password").string(), "seal", "doc.txt"});
        const bool opened = sealed.status == 0 &&
                            openSealedFile(file("doc.txt"), expected) == Outcome::Done &&
                            readFile(file("doc.txt")) == "content";
        fs::remove(file("doc.txt"));
        return {sealed.status, opened};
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

// Ctrl+C typed, SIGTERM and SIGHUP alike: the program ends at once, the echo back on.
TEST_F(CliTest, AnInterruptAtThePromptEndsWithTheEchoBack) {
    golden("golden.sealed");
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        Terminal terminal(dir_, {"open", "golden.sealed"});
        ASSERT_TRUE(terminal.waitFor("Пароль: ")) << terminal.shown();
        ASSERT_FALSE(terminal.echoes());
        if (number == SIGINT) {
            terminal.type("\x03");
        } else {
            terminal.signal(number);
        }
        EXPECT_EQ(terminal.finish(), 130) << number << terminal.shown();
        EXPECT_TRUE(terminal.echoes()) << number;
    }
    EXPECT_EQ(readFile(file("golden.sealed")),
              readFile(fs::path(KOLVEX_TEST_DATA) / "golden.sealed"));
}

// Ctrl+C during a seal: the file being worked on is left exactly as it was.
TEST_F(CliTest, CtrlCDuringTheWorkLeavesTheFileAsItWas) {
    const fs::path big = file("big.bin");
    sparse(big);
    struct stat before {};
    ASSERT_EQ(::stat(big.c_str(), &before), 0);
    Terminal terminal(dir_, {"seal", "big.bin"});
    terminal.sealWith("p");
    ASSERT_TRUE(terminal.waitFor("Кодирование файла «big.bin»…")) << terminal.shown();
    terminal.type("\x03");
    EXPECT_EQ(terminal.finish(), 130) << terminal.shown();
    EXPECT_NE(terminal.shown().find("Работа прервана: файл «big.bin» не изменён."),
              std::string::npos)
        << terminal.shown();
    expectUnchanged(big, before);
    EXPECT_EQ(entries(), (std::set<std::string>{"big.bin"}));
}

// Ctrl+C during a batch: the files in flight are left as they were, and so are those not started,
// with no word of those; the line shows the batch's progress meanwhile. How many were begun when
// the Ctrl+C came depends on the machine's load.
TEST_F(CliTest, CtrlCDuringABatchLeavesTheFilesInFlightAndTheRestAsTheyWere) {
    std::vector<std::string> arguments{"seal"};
    std::vector<struct stat> before;
    for (int i = 0; i < 40; ++i) { // more than are worked on at once
        const std::string name = "big" + std::to_string(i);
        sparse(file(name));
        before.emplace_back();
        ASSERT_EQ(::stat(file(name).c_str(), &before.back()), 0);
        arguments.push_back(name);
    }
    writeFile(file("last.txt"), "last");
    arguments.emplace_back("last.txt");
    Terminal terminal(dir_, arguments);
    terminal.sealWith("p");
    ASSERT_TRUE(terminal.waitFor("Кодирование: 0 из 41 файла, 0%")) << terminal.shown();
    terminal.type("\x03");
    EXPECT_EQ(terminal.finish(), 130) << terminal.shown();
    const std::string& shown = terminal.shown();
    // Those in flight, if the Ctrl+C came once they were begun, say so; never one after them.
    EXPECT_EQ(shown.find("«big39»"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("last.txt"), std::string::npos) << shown;
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        expectUnchanged(file("big" + std::to_string(i)), before[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(readFile(file("last.txt")), "last");
    EXPECT_EQ(entries().size(), 41u);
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

// A batch is worked on several files at a time, yet told of in the order given: each file
// sealed or opened whole, the refusals in their places, the status that of the first failure.
// The first file is large and found damaged only at its end, long after the refusals behind it.
TEST_F(CliTest, ABatchIsToldOfInTheOrderGiven) {
    const std::string password = passwordFile("batch");
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) {
        names.push_back("f" + std::to_string(1000 + i));
        writeFile(file(names.back()),
                  i == 0 ? allBytes(std::size_t{16} << 20) : "content of " + names.back());
    }
    std::vector<std::string> arguments{"--password-file", password, "seal"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    const Ran sealed = run(arguments);
    ASSERT_EQ(sealed.status, 0) << sealed.err;
    EXPECT_EQ(sealed.err, "");
    std::string damaged = readFile(file(names[0]));
    damaged[damaged.size() - 10] = '\x01';
    writeFile(file(names[0]), damaged);
    std::string refusals;
    for (std::size_t i = 5; i < names.size(); i += 10) {
        writeFile(file(names[i]), "content of " + names[i]);
        refusals += "kolvex-cli: Файл «" + names[i] + "» не закодирован: декодировать нечего.\n";
    }

    arguments[2] = "open";
    const Ran opened = run(arguments);
    EXPECT_EQ(opened.status, 4);
    const std::size_t firstLine = opened.err.find('\n') + 1;
    EXPECT_TRUE(opened.err.starts_with("kolvex-cli: " + names[0] + ": Файл повреждён"))
        << opened.err;
    EXPECT_EQ(opened.err.substr(firstLine), refusals);
    EXPECT_EQ(readFile(file(names[0])), damaged);
    for (std::size_t i = 1; i < names.size(); ++i) {
        EXPECT_EQ(readFile(file(names[i])), "content of " + names[i]);
    }
}

// The files of folders: every ordinary file below but under a hidden name of Kolvex's, links not
// followed, another file system not entered; a second seal passes over what is sealed with a word,
// and open takes them back.
TEST_F(CliTest, FoldersAreWorkedOnWithEveryOrdinaryFileBelow) {
    const std::string password = passwordFile("folders");
    fs::create_directories(file("top/sub/deeper"));
    fs::create_directories(file("outside"));
    fs::create_directories(file("top/mounted"));
    writeFile(file("top/a"), "a");
    writeFile(file("top/sub/b"), "b");
    writeFile(file("top/sub/deeper/.c"), "c");
    writeFile(file("top/.gone.kolvex-Ab12Cd"), "left by a run"); // the look's, not the walk's
    writeFile(file("outside/linked"), "linked");
    fs::create_symlink(file("outside/linked"), file("top/link"));
    fs::create_directory_symlink(file("outside"), file("top/sub/folderlink"));
    const SmallDisk other(file("top/mounted"), "size=1m");
    if (other.unavailable().empty()) {
        writeFile(file("top/mounted/elsewhere"), "elsewhere");
    }
    const std::vector<std::string> seal{"--password-file", password, "-r", "seal", "top"};
    const Ran first = run(seal);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    for (const char* name : {"top/a", "top/sub/b", "top/sub/deeper/.c"}) {
        EXPECT_TRUE(readFile(file(name)).starts_with("[Kolvex]")) << name;
    }
    EXPECT_EQ(readFile(file("outside/linked")), "linked");
    EXPECT_EQ(readFile(file("top/.gone.kolvex-Ab12Cd")), "left by a run");
    if (other.unavailable().empty()) {
        EXPECT_EQ(readFile(file("top/mounted/elsewhere")), "elsewhere");
    }

    writeFile(file("top/sub/new"), "new");
    const Ran second = run(seal);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "kolvex-cli: Файл «top/a» пропущен: он уже закодирован.\n"
                          "kolvex-cli: Файл «top/sub/b» пропущен: он уже закодирован.\n"
                          "kolvex-cli: Файл «top/sub/deeper/.c» пропущен: он уже закодирован.\n");
    EXPECT_TRUE(readFile(file("top/sub/new")).starts_with("[Kolvex]"));

    const Ran status = run({"-r", "status", "top/sub"});
    EXPECT_EQ(status.out, "top/sub/b: закодирован\ntop/sub/deeper/.c: закодирован\n"
                          "top/sub/new: закодирован\n");

    const Ran opened = run({"--password-file", password, "-r", "open", "top"});
    EXPECT_EQ(opened.status, 0) << opened.err;
    EXPECT_EQ(readFile(file("top/a")), "a");
    EXPECT_EQ(readFile(file("top/sub/deeper/.c")), "c");
    EXPECT_EQ(readFile(file("top/sub/new")), "new");

    const Ran missing = run({"-r", "status", "nowhere"});
    EXPECT_EQ(missing.status, 16);
    EXPECT_EQ(missing.err, "kolvex-cli: Не удалось прочитать папку «nowhere»: файл или папка не "
                           "найдены. Её файлы не тронуты.\n");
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
    writeFile(file("cut.sealed"), damagedSealed.substr(0, 23) + "\r\n");
    const int lock = ::open(file("busy.sealed").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    const std::vector<Case> cases{
        {{"open", "wrong.sealed"}, 1, "wrong.sealed: Извините, пароль не правильный!"},
        {{"open", "damaged.sealed"}, 4, "Файл повреждён"},
        {{"open", "cut.sealed"}, 4, "cut.sealed: Файл повреждён: он обрезан"},
        {{"open", "busy.sealed"}, 5, "Файл занят"},
        {{"open", "plain.txt"}, 6, "Файл «plain.txt» не закодирован"},
        {{"seal", "sealed.txt"}, 7, "Файл «sealed.txt» уже закодирован."},
        {{"seal", "missing"}, 8, "Файл «missing» не найден"},
        {{"open", "missing", "sealed.txt"}, 8, "Файл «missing» не найден"},
        {{"secret"}, 2, "неизвестная команда «secret»"},
    };
    expectEach(password, cases);
    ::close(lock);
    EXPECT_EQ(readFile(file("busy.sealed")), busySealed);
    EXPECT_EQ(readFile(file("damaged.sealed")), damagedSealed);
    // The failing "missing" before it did not keep sealed.txt from being opened.
    EXPECT_EQ(readFile(file("sealed.txt")), "to seal");
}

// The line end of a password file is LF, CR LF (as Windows editors write) or the file's end; a CR
// anywhere else is the password's own, and as a control code refused.
TEST_F(CliTest, APasswordLineEndsWithLfCrLfOrTheEnd) {
    const std::string longest(kMaxPasswordCodes, 'a');
    struct Case {
        std::string content;
        std::string password;
    };
    const std::vector<Case> cases{
        {"pw\n", "pw"}, {"pw\r\n", "pw"},
        {"pw", "pw"},   {"pw\r\nnext line\r\n", "pw"},
        {"\r\n", ""},   {longest + "\r\n", longest},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sealAndOpen(c.content, c.password), std::pair(0, true)) << c.password.size();
    }
    for (const char* content : {"p\rw\n", "pw\r", "pw\r\r\n"}) {
        EXPECT_EQ(sealAndOpen(content, "pw").first, 2) << content;
    }
}

// The terminal, whose Enter is a LF, gives a CR typed before it literally (Ctrl+V) as a line end.
TEST_F(CliTest, TheTerminalDropsACrBeforeTheLineEnd) {
    writeFile(file("doc.txt"), "content");
    Terminal terminal(dir_, {"seal", "doc.txt"});
    terminal.sealWith("pw\x16\r");
    ASSERT_EQ(terminal.finish(), 0) << terminal.shown();
    EXPECT_EQ(openSealedFile(file("doc.txt"), "pw"), Outcome::Done);
    EXPECT_EQ(readFile(file("doc.txt")), "content");
}

// The longest password the format can digest, in Windows-1251 codes whatever their UTF-8 length,
// is taken; one code more is refused before the file is touched.
TEST_F(CliTest, TheLongestPasswordIsTakenAndOneCodeMoreRefused) {
    for (const std::string character : {"a", "я", "€"}) {
        std::string longest;
        for (std::size_t i = 0; i < kMaxPasswordCodes; ++i) {
            longest += character;
        }
        EXPECT_EQ(sealAndOpen(longest + "\n", longest), std::pair(0, true)) << character;

        writeFile(file("password"), longest + character + "\n");
        writeFile(file("doc.txt"), "content");
        const Ran refused = run({"--password-file", file("password").string(), "seal", "doc.txt"});
        EXPECT_EQ(refused.status, 2) << character;
        EXPECT_NE(refused.err.find("Пароль слишком длинный"), std::string::npos) << refused.err;
        EXPECT_EQ(readFile(file("doc.txt")), "content");
    }
}

// A source without end (a device, a writer that never stops) ends with the refusal, in an address
// space it would fill if it were held.
TEST_F(CliTest, AnEndlessPasswordSourceIsRefusedWithinAMemoryLimit) {
    writeFile(file("doc.txt"), "content");
    const Ran device =
        run({"--password-file", "/dev/zero", "seal", "doc.txt"}, {.memoryLimited = true});
    EXPECT_EQ(device.status, 2) << device.err;
    EXPECT_NE(device.err.find("Пароль слишком длинный"), std::string::npos) << device.err;

    int feed[2];
    ASSERT_EQ(::pipe(feed), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(feed[0]);
        const std::string block(65536, 'x');
        while (::write(feed[1], block.data(), block.size()) > 0) {
        }
        ::_exit(0); // the reader has gone
    }
    ::close(feed[1]);
    const Ran fed =
        run({"--password-fd", "0", "seal", "doc.txt"}, {.input = feed[0], .memoryLimited = true});
    ::close(feed[0]);
    ::waitpid(writer, nullptr, 0);
    EXPECT_EQ(fed.status, 2) << fed.err;
    EXPECT_NE(fed.err.find("Пароль слишком длинный"), std::string::npos) << fed.err;
    EXPECT_EQ(readFile(file("doc.txt")), "content");
}

// Whether the child's main thread sleeps in a system call with SIGTERM blocked, as kolvex-cli's
// does once it has taken the interrupts and waits for its password.
bool waitsWithInterruptsTaken(pid_t pid) {
    const std::string process = "/proc/" + std::to_string(pid);
    std::ifstream call(process + "/syscall");
    long number = -1;
    if (!(call >> number) || number < 0) {
        return false; // "running", or not in a system call
    }
    std::ifstream status(process + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigBlk:", 0) == 0) {
            return ((std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        }
    }
    return false;
}

// SIGTERM ends the wait for a writer of a FIFO named as the password file, and a read on a
// descriptor that gives nothing.
TEST_F(CliTest, SigtermEndsTheWaitForThePassword) {
    golden("golden.sealed");
    ASSERT_EQ(::mkfifo(file("fifo").c_str(), 0600), 0);
    int silent[2];
    ASSERT_EQ(::pipe(silent), 0);
    const std::vector<std::pair<std::vector<std::string>, Streams>> waits{
        {{"--password-file", "fifo", "open", "golden.sealed"}, {}},
        {{"--password-fd", "0", "open", "golden.sealed"}, {.input = silent[0]}},
    };
    for (const auto& [arguments, streams] : waits) {
        const pid_t pid = start(arguments, streams);
        for (int tries = 0; tries < 3000 && !waitsWithInterruptsTaken(pid); ++tries) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(waitsWithInterruptsTaken(pid)) << arguments[0];
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        EXPECT_EQ(finishOrKill(pid).status, 130) << arguments[0];
    }
    ::close(silent[0]);
    ::close(silent[1]);
    EXPECT_EQ(readFile(file("golden.sealed")),
              readFile(fs::path(KOLVEX_TEST_DATA) / "golden.sealed"));
}

// Standard output or error a pipe that nobody reads: the messages are lost, the work and its
// status are not.
TEST_F(CliTest, ABrokenStandardStreamCostsOnlyTheMessages) {
    for (const std::string name : {"told", "untold"}) {
        golden(name);
        writeFile(file("." + name + ".kolvex-Zz99Yy"), "their version");
    }
    const Ran told = run({"--password-file", passwordFile(kGoldenPassword), "open", "told"});
    ASSERT_EQ(told.status, 0) << told.err;
    ASSERT_NE(told.err, ""); // the leftover beside it is named

    int broken[2];
    ASSERT_EQ(::pipe(broken), 0);
    ::close(broken[0]);
    const Ran untold = run({"--password-file", passwordFile(kGoldenPassword), "open", "untold"},
                           {.error = broken[1]});
    EXPECT_EQ(untold.status, 0);
    EXPECT_EQ(readFile(file("untold")), goldenContent());
    const Ran status = run({"status", "told", "untold"}, {.output = broken[1]});
    EXPECT_EQ(status.status, 6) << status.err;
    ::close(broken[1]);
}

// A control code (below 32, or 127) cannot be typed in the window's password box: such a password
// is refused before any file is looked at. The codes around them are taken.
TEST_F(CliTest, APasswordTheWindowCannotTakeIsRefused) {
    writeFile(file("plain.txt"), "plain");
    for (const std::string& password :
         {std::string("a\tb"), std::string("\x1b[A"), std::string("a\0b", 3), std::string("\x7f"),
          std::string("\x01"), std::string("x\x1f")}) {
        const Ran refused =
            run({"--password-file", passwordFile(password), "seal", "plain.txt", "missing"});
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_NE(refused.err.find("управляющий символ"), std::string::npos) << refused.err;
        EXPECT_EQ(refused.err.find("missing"), std::string::npos) << refused.err;
        EXPECT_EQ(readFile(file("plain.txt")), "plain");
    }
    for (const std::string password : {" ~", "\u00a0\u2116", "Ё ё"}) {
        EXPECT_EQ(sealAndOpen(password + "\n", password), std::pair(0, true)) << password;
    }
}

// A descriptor that the caller reads on: what follows the password's line is still there, for a
// pipe, a socket and a file alike.
TEST_F(CliTest, WhatFollowsThePasswordLineStaysInTheDescriptor) {
    const std::string input = kGoldenPassword + "\r\nthe rest\n";
    writeFile(file("input"), input);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    int socket[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, socket), 0);
    for (const int writing : {pipe[1], socket[1]}) {
        ASSERT_EQ(::write(writing, input.data(), input.size()), static_cast<ssize_t>(input.size()));
        ::close(writing);
    }
    const std::vector<std::pair<std::string, int>> sources{
        {"pipe", pipe[0]},
        {"socket", socket[0]},
        {"file", ::open(file("input").c_str(), O_RDONLY)}};
    for (const auto& [kind, fd] : sources) {
        golden(kind);
        const Ran opened = run({"--password-fd", "0", "open", kind}, {.input = fd});
        EXPECT_EQ(opened.status, 0) << kind << opened.err;
        char rest[64] = {};
        EXPECT_EQ(::read(fd, rest, sizeof rest), 9) << kind;
        EXPECT_EQ(std::string(rest), "the rest\n") << kind;
        ::close(fd);
    }
}

// What stands in the way is told as it is: a file that cannot be read is an access failure, not
// "not sealed"; a path that cannot be followed gives the system's reason; a file the kernel makes
// up, and one that another program has open for writing, are refused with why.
TEST_F(CliTest, EveryRefusalSaysWhatStandsInTheWay) {
    const std::string password = passwordFile("secret");
    golden("locked.sealed");
    ASSERT_EQ(::chmod(file("locked.sealed").c_str(), 0), 0);
    fs::create_directory(file("closed"));
    golden("closed/inside.sealed");
    ASSERT_EQ(::chmod(file("closed").c_str(), 0600), 0);
    fs::create_symlink("loop-b", file("loop-a"));
    fs::create_symlink("loop-a", file("loop-b"));
    writeFile(file("held.txt"), "held open");
    handOver(dir_);
    handOver(file("locked.sealed"));
    handOver(file("closed"));
    handOver(file("held.txt"));
    // Another program of the same user holding held.txt open for writing, idle.
    IdleWriter holder(file("held.txt").string(), "kolvex-writer", true);
    ASSERT_TRUE(holder.holding());
    const Unprivileged nobody;
    if (::faccessat(AT_FDCWD, file("locked.sealed").c_str(), R_OK, AT_EACCESS) == 0) {
        holder.letGo();
        GTEST_SKIP() << "permission bits cannot be made to apply to this user";
    }
    const std::string longName(300, 'n');
    const std::string locked = "Не удалось открыть файл «locked.sealed»: нет доступа.";
    const std::vector<Case> cases{
        {{"status", "locked.sealed"}, 16, locked},
        {{"open", "locked.sealed"}, 16, locked},
        {{"seal", "locked.sealed"}, 16, locked},
        {{"open", longName}, 16, "по указанному пути: слишком длинное имя."},
        {{"seal", "loop-a"}, 16, "по указанному пути: слишком много символических ссылок."},
        {{"status", "closed/inside.sealed"}, 16, "по указанному пути: нет доступа."},
        {{"seal", "/proc/self/status"}, 19, "Это не файл на диске"},
        {{"seal", "held.txt"},
         5,
         "held.txt: Файл занят: его держит открытым для записи программа «kolvex-writer» "
         "(процесс " +
             std::to_string(holder.pid()) + ")"},
    };
    expectEach(password, cases);
    holder.letGo();
    EXPECT_EQ(readFile(file("held.txt")), "held open");
    ASSERT_EQ(::chmod(file("closed").c_str(), 0700), 0); // its owner's again, to be removed
}

} // namespace
} // namespace kolvex::test
