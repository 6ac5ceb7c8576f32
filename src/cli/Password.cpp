/*
 * Fetches one line as the password from a file, an inherited descriptor or the controlling
 * terminal. The sources share one line reader, and a failure leaves as a PasswordProblem that
 * carries the exit status and the message. Text read before a failed read is wiped before the
 * throw.
 */
#include "cli/Password.h"

#include "cli/Interrupts.h"
#include "runtime/Wipe.h"
#include "words/FailureWords.h"
#include "words/OutcomeWords.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace kolvex::cli {
namespace {

// A descriptor's bytes up to its first line end or its end; false with errno on a failed read.
bool readLine(int fd, std::string& line) {
    line.clear();
    for (;;) {
        char byte = 0;
        // Reading single bytes leaves whatever follows the line end unread in the descriptor, for
        // its next reader.
        const ssize_t got = ::read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        // The end of the input finishes the line as well, so a file without a line end still gives
        // its text, and an empty one gives an empty password.
        if (got == 0 || byte == '\n') {
            return true;
        }
        line.push_back(byte);
    }
}

PasswordProblem unreadable(const std::string& where, int error) {
    return {Usage,
            "Не удалось прочитать пароль из " + where + ": " + words::systemReason(error) + "."};
}

class Terminal {
public:
    // Opens the controlling terminal itself, so the question works even when standard input or
    // output is redirected.
    Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (fd_ < 0) {
            throw PasswordProblem{Usage, "Нет терминала, на котором можно спросить пароль: "
                                         "укажите --password-file или --password-fd."};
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
            // Registered before the echo goes off. The other way round, a signal between the two
            // calls would find no prompt and just set the flag, with the echo still off.
            setPrompt(fd_, former);
            tcsetattr(fd_, TCSAFLUSH, &quiet);
        }
        say(prompt);
        std::string line;
        const bool read = readLine(fd_, line);
        // Saved at once, since the terminal calls below may overwrite errno before the failure is
        // described.
        const int error = errno;
        if (isTerminal) {
            // The settings go back before the prompt is cleared, so an interrupt at this point
            // still finds a terminal to restore.
            tcsetattr(fd_, TCSAFLUSH, &former);
            clearPrompt();
        }
        say("\n");
        if (!read) {
            wipe(line);
            throw unreadable("терминала", error);
        }
        return line;
    }

private:
    void say(std::string_view text) const {
        [[maybe_unused]] const ssize_t written = ::write(fd_, text.data(), text.size());
    }

    int fd_;
};

std::string fromDescriptor(int fd, const std::string& where) {
    std::string line;
    if (!readLine(fd, line)) {
        const int error = errno;
        wipe(line);
        throw unreadable(where, error);
    }
    return line;
}

} // namespace

std::string readPassword(const PasswordSource& source, bool confirm) {
    switch (source.kind) {
    case PasswordSource::Kind::File: {
        const int fd = ::open(source.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            throw unreadable("файла «" + source.file + "»", errno);
        }
        // Closes the file both when the line is returned and when the read throws.
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};
        return fromDescriptor(fd, "файла «" + source.file + "»");
    }
    case PasswordSource::Kind::Descriptor:
        // The descriptor came from the caller and is left open, unlike the file opened above.
        return fromDescriptor(source.descriptor,
                              "дескриптора " + std::to_string(source.descriptor));
    case PasswordSource::Kind::Terminal:
        break;
    }
    Terminal terminal;
    std::string password = terminal.ask("Пароль: ");
    if (confirm) {
        std::string confirmation = terminal.ask("Подтверждение пароля: ");
        // Wipes the confirmation on the way out of the block, through the throw below as well. The
        // password is wiped by hand on a mismatch because otherwise it is returned.
        const WipeOnExit wipeConfirmation(confirmation);
        if (confirmation != password) {
            wipe(password);
            throw PasswordProblem{PasswordsDiffer, words::kPasswordsDiffer};
        }
    }
    return password;
}

} // namespace kolvex::cli
