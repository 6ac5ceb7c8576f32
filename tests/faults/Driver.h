#pragma once

#include "files/FileError.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kolvex::test {

namespace fs = std::filesystem;

// One run of the fault driver program: what it printed, or that it was killed.
struct DriverRun {
    std::string outcome; // an Outcome's name, or "FileError <step> <errno>[ left]"
    long calls = 0;      // calls of the point, or of all points
    int leakedDescriptors = 0;
    bool killed = false;
};

struct DriverPlan {
    std::string action;
    std::string point = "-";
    long n = 0;
    int error = 0;
    bool named = false;        // the file system refuses unnamed new files
    bool unprivileged = false; // the driver runs as user and group 65534
    std::string other = {};    // the other program's content, or the link's new target
    bool noExchange = false;   // the file system has no exchange of names
};

// The driver program where user 65534 may run it too: the build folder can lie under a home
// folder that only its owner may enter, so a copy goes into a folder of its own in the temporary
// folder, removed when the tests end.
inline const std::string& driverForAnyone() {
    struct Copy {
        Copy() {
            std::string pattern = (fs::temp_directory_path() / "kolvex-driver-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) {
                return;
            }
            folder = pattern;
            path = (folder / "fault_driver").string();
            std::error_code error;
            fs::copy_file(KOLVEX_FAULT_DRIVER, path, error);
            fs::permissions(folder,
                            fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec,
                            error);
            fs::permissions(path,
                            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec,
                            error);
        }
        ~Copy() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        fs::path folder;
        std::string path = KOLVEX_FAULT_DRIVER;
    };
    static const Copy copy;
    return copy.path;
}

// Runs the driver on the file with libfiu's POSIX wrappers preloaded.
inline DriverRun drive(const std::string& operation, const std::string& path,
                       const DriverPlan& plan) {
    DriverRun run;
    const std::string driver = plan.unprivileged ? driverForAnyone() : KOLVEX_FAULT_DRIVER;
    int output[2];
    if (::pipe(output) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        if (plan.unprivileged &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        ::setenv("LD_PRELOAD", KOLVEX_FIU_PRELOAD, 1);
        if (!plan.other.empty()) {
            ::setenv("KOLVEX_OTHER", plan.other.c_str(), 1);
        }
        const std::string n = std::to_string(plan.n);
        const std::string error = std::to_string(plan.error);
        const char* const args[] = {driver.c_str(),
                                    operation.c_str(),
                                    path.c_str(),
                                    plan.named        ? "named"
                                    : plan.noExchange ? "noexchange"
                                                      : "unnamed",
                                    plan.action.c_str(),
                                    plan.point.c_str(),
                                    n.c_str(),
                                    error.c_str(),
                                    nullptr};
        ::execv(driver.c_str(), const_cast<char* const*>(args));
        ::_exit(127);
    }
    ::close(output[1]);
    std::string printed;
    char chunk[256];
    for (;;) {
        const ssize_t got = ::read(output[0], chunk, sizeof chunk);
        if (got > 0) {
            printed.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(output[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
        run.killed = true;
        return run;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the driver ended with status " << status << ": " << printed;
        return run;
    }
    // The outcome's words, then the two counts.
    const std::size_t fdsAt = printed.find_last_of(' ');
    const std::size_t callsAt = printed.find_last_of(' ', fdsAt - 1);
    run.outcome = printed.substr(0, callsAt);
    run.calls = std::strtol(printed.c_str() + callsAt, nullptr, 10);
    run.leakedDescriptors = static_cast<int>(std::strtol(printed.c_str() + fdsAt, nullptr, 10));
    return run;
}

inline std::string fileError(FileError::Step step, int error) {
    return std::string("FileError ") + stepName(step) + " " + std::to_string(error);
}

} // namespace kolvex::test
