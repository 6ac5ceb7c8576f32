// kolvex-cli: seals, opens and tells apart files from a terminal or a script, on the window's core
// and in its words.
#include "cli/BatchWork.h"
#include "cli/ExitStatus.h"
#include "cli/FileWork.h"
#include "cli/FolderWalk.h"
#include "cli/Interrupts.h"
#include "cli/Password.h"
#include "runtime/Wipe.h"
#include "words/CliWords.h"
#include "words/FailureWords.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace {

using namespace kolvex::cli;

// Once parse has returned one, command is "seal", "open" or "status" and files holds at least one
// name.
struct Arguments {
    std::string command;
    std::vector<std::string> files; // or folders, with recursive
    PasswordSource password;
    bool recursive = false;
};

int usageError(const std::string& what) {
    std::fprintf(stderr, "kolvex-cli: %s\n%s", what.c_str(), kolvex::words::kCliUsage);
    return Usage;
}

// The whole text must be a decimal number from 0 up: "3" gives 3, while "3x" leaves an unread
// rest, "-1" is negative and "" has no digits, so these three give nothing.
std::optional<int> descriptorNumber(std::string_view text) {
    int number = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 0) {
        return std::nullopt;
    }
    return number;
}

// The arguments, or the exit status to end with at once (help, version, a mistake).
std::variant<Arguments, int> parse(int argc, char** argv) {
    Arguments arguments;
    bool sourceGiven = false;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // The first operand is the command and the later ones are files, wherever options stand
        // between them: "-r seal docs" and "seal docs -r" mean the same. An empty argument and a
        // lone "-" count as operands, and so does everything after "--", which lets a file be
        // called "-x".
        if (optionsEnd || argument.empty() || argument[0] != '-' || argument == "-") {
            if (arguments.command.empty()) {
                arguments.command = argument;
            } else {
                arguments.files.emplace_back(argument);
            }
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        // Help and version end the parsing where they stand: a mistake before them is reported
        // first, and what follows them is not looked at.
        if (argument == "--help" || argument == "-h") {
            std::fputs(kolvex::words::kCliUsage, stdout);
            return Success;
        }
        if (argument == "-r" || argument == "--recursive") {
            arguments.recursive = true;
            continue;
        }
        if (argument == "--version") {
            std::puts("kolvex-cli " KOLVEX_VERSION);
            return Success;
        }
        // "--option VALUE" or "--option=VALUE".
        const std::size_t equals = argument.find('=');
        // Without '=' the name is the whole argument. Only the first '=' divides:
        // "--password-file=a=b" gives the value "a=b".
        const std::string_view name = argument.substr(0, equals);
        // Checked before a value is taken, so an unknown option does not swallow the argument
        // after it. "-r=1" ends here too, as the flags above match only in full.
        if (name != "--password-file" && name != "--password-fd") {
            return usageError(kolvex::words::unknownOption(std::string(argument)));
        }
        std::string_view value;
        if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < argc) {
            // The next argument is used up as the value whatever it looks like, even when it
            // begins with '-'.
            value = argv[++i];
        } else {
            return usageError(kolvex::words::valueMissing(std::string(name)));
        }
        // Refuses the same option given twice as well as the two together.
        if (sourceGiven) {
            return usageError(kolvex::words::kOnePasswordSource);
        }
        sourceGiven = true;
        if (name == "--password-file") {
            arguments.password = {PasswordSource::Kind::File, std::string(value), -1};
        } else if (const std::optional<int> fd = descriptorNumber(value)) {
            arguments.password = {PasswordSource::Kind::Descriptor, {}, *fd};
        } else {
            return usageError(kolvex::words::notADescriptor(std::string(value)));
        }
    }
    if (arguments.command != "seal" && arguments.command != "open" &&
        arguments.command != "status") {
        return usageError(arguments.command.empty()
                              ? std::string(kolvex::words::kNoCommand)
                              : kolvex::words::unknownCommand(arguments.command));
    }
    if (arguments.files.empty()) {
        return usageError(kolvex::words::kNoFileGiven);
    }
    return arguments;
}

int run(const Arguments& arguments) {
    int status = Success;
    Batch batch;
    // Keeps the first status that is not Success; later ones do not replace it, so the work goes
    // on and the first failure decides the exit status.
    const auto note = [&status](ExitStatus file) {
        if (status == Success) {
            status = file;
        }
    };
    std::vector<std::string> files = arguments.files;
    if (arguments.recursive) {
        batch.skipsUnfit = true;
        // With recursive the arguments are folders to walk, so the list is rebuilt from what lies
        // below them, folder by folder in the order given.
        files.clear();
        for (const std::string& folder : arguments.files) {
            std::vector<std::string> below =
                filesBelow(folder, [&note](const std::string& path, int error) {
                    std::fprintf(stderr, "kolvex-cli: %s\n",
                                 kolvex::words::describeUnreadableFolder(path, error).c_str());
                    note(FileFailed);
                });
            files.insert(files.end(), std::make_move_iterator(below.begin()),
                         std::make_move_iterator(below.end()));
        }
        // Nothing to work on: ends before a password is asked, with Success, or with FileFailed
        // when a folder could not be read.
        if (files.empty()) {
            return status;
        }
    }
    if (arguments.command == "status") {
        for (const std::string& file : files) {
            note(tellStatus(file, batch));
            // Looked at after each file, so the answer for the current one is still given;
            // Cancelled then takes precedence over a failure noted earlier.
            if (interrupted()) {
                return Cancelled;
            }
        }
        return status;
    }
    // parse lets through three commands and "status" has returned above, so what is not "seal" is
    // "open".
    const Work work = arguments.command == "seal" ? Work::Seal : Work::Open;
    std::string password;
    try {
        // Read once for all the files, before the sealing or opening starts. Only sealing asks for
        // confirmation on the terminal, since a mistyped password would otherwise go unnoticed
        // until the file is to be opened.
        password = readPassword(arguments.password, work == Work::Seal);
    } catch (const PasswordProblem& problem) {
        std::fprintf(stderr, "kolvex-cli: %s\n", problem.message.c_str());
        return problem.status;
    }
    // Declared after password and so destroyed before it: the wipe happens while the string still
    // exists, on a return and on an exception alike.
    const kolvex::WipeOnExit wipePassword(password);
    note(workOnFiles(work, files, password, batch));
    return interrupted() ? Cancelled : status;
}

} // namespace

int main(int argc, char** argv) {
    // A reader of standard output or error that has gone costs the messages only, not the work's
    // end nor its status.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        auto parsed = parse(argc, argv);
        // An int is an exit status already decided; help, version and usage mistakes end here,
        // before the signal thread is started.
        if (const int* status = std::get_if<int>(&parsed)) {
            return *status;
        }
        // Must come before run, which may start threads: they inherit the blocked signals from
        // this one, and the signals are left to the waiting thread.
        takeInterrupts();
        return run(std::get<Arguments>(parsed));
    } catch (const std::system_error& failure) {
        // This handler has to stand before the one for std::exception, from which
        // std::system_error derives and which would otherwise catch it first.
        std::fprintf(stderr, "kolvex-cli: %s\n",
                     kolvex::words::describeStartFailure(failure.code().value()).c_str());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kolvex-cli: %s\n", failure.what());
    }
    // Reached only from the two handlers, as the try block returns on its own.
    return FileFailed;
}
