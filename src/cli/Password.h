#pragma once

#include "cli/ExitStatus.h"

#include <string>

namespace kolvex::cli {

// Where the password comes from: never from the command line, where other users see it.
struct PasswordSource {
    enum class Kind { Terminal, File, Descriptor };
    Kind kind = Kind::Terminal;
    std::string file;    // Kind::File
    int descriptor = -1; // Kind::Descriptor
};

// Why no password came: the exit status and the message.
struct PasswordProblem {
    ExitStatus status;
    std::string message;
};

// The password, UTF-8. On the terminal it is asked without echo, twice when confirm is set, and
// two that differ are refused; a file or descriptor gives it up to its first line end. Throws
// PasswordProblem.
std::string readPassword(const PasswordSource& source, bool confirm);

} // namespace kolvex::cli
