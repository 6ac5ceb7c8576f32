#include "cli/Password.h"

#include "cli/Interrupts.h"
#include "cli/PasswordLine.h"
#include "runtime/Wipe.h"
#include "words/CliWords.h"
#include "words/OutcomeWords.h"
#include "words/PasswordWords.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace kolvex::cli {
namespace {

PasswordProblem unreadable(const std::string& where, int error) {
    return {Usage, words::passwordUnreadable(where, error)};
}

// The password of the line read from where; refused, and wiped, when the read failed or when
// it is a password the window would refuse too (too long, a control code).
std::string passwordOf(LineRead read, int error, std::string& line, const std::string& where) {
    const WipeOnExit wipeLine(line);
    if (read == LineRead::Failed) {
        throw unreadable(where, error);
    }
    if (read == LineRead::TooLong) {
        throw PasswordProblem{Usage, words::passwordTooLong()};
    }
    if (std::optional<std::string> refusal = words::passwordRefusal(line)) {
        throw PasswordProblem{Usage, std::move(*refusal)};
    }
    return std::move(line);
}

class Terminal {
public:
    Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (fd_ < 0) {
            throw PasswordProblem{Usage, words::kNoTerminal};
        }
    }
    ~Terminal() { ::close(fd_); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Asks with the prompt, the echo off; the line end the user typed is shown afterwards. The
    // echo goes off before the prompt shows: what is typed once it shows is neither shown nor
    // thrown away with the input typed before it.
    std::string ask(std::string_view prompt) {
        termios former{};
        const bool isTerminal = tcgetattr(fd_, &former) == 0;
        if (isTerminal) {
            termios quiet = former;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            setPrompt(fd_, former);
            tcsetattr(fd_, TCSAFLUSH, &quiet);
        }
        say(prompt);
        std::string line;
        const LineRead read = readPasswordLine(fd_, false, line);
        const int error = errno;
        if (isTerminal) {
            tcsetattr(fd_, TCSAFLUSH, &former);
            clearPrompt();
        }
        say("\n");
        return passwordOf(read, error, line, words::kFromTerminal);
    }

private:
    void say(std::string_view text) const {
        [[maybe_unused]] const ssize_t written = ::write(fd_, text.data(), text.size());
    }

    int fd_;
};

// shared: others read on from the descriptor after the password's line.
std::string fromDescriptor(int fd, bool shared, const std::string& where) {
    std::string line;
    const LineRead read = readPasswordLine(fd, shared, line);
    return passwordOf(read, errno, line, where);
}

} // namespace

std::string readPassword(const PasswordSource& source, bool confirm) {
    const AwaitingPassword awaiting;
    switch (source.kind) {
    case PasswordSource::Kind::File: {
        const int fd = ::open(source.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            throw unreadable(words::fromFile(source.file), errno);
        }
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        return fromDescriptor(fd, false, words::fromFile(source.file));
    }
    case PasswordSource::Kind::Descriptor:
        return fromDescriptor(source.descriptor, true, words::fromDescriptor(source.descriptor));
    case PasswordSource::Kind::Terminal:
        break;
    }
    Terminal terminal;
    std::string password = terminal.ask(words::kPasswordPrompt);
    if (confirm) {
        std::string confirmation;
        const WipeOnExit wipeConfirmation(confirmation);
        try {
            confirmation = terminal.ask(words::kConfirmationPrompt);
        } catch (const PasswordProblem&) {
            wipe(password);
            throw;
        }
        if (confirmation != password) {
            wipe(password);
            throw PasswordProblem{PasswordsDiffer, words::kPasswordsDiffer};
        }
    }
    return password;
}

} // namespace kolvex::cli
