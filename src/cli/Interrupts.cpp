/*
 * Turns three signals into either an immediate exit or a flag for the work to look at.
 * takeInterrupts blocks them and starts a detached thread that collects them with sigwait. That
 * thread chooses by the prompt state, which the other functions change under promptLock.
 */
#include "cli/Interrupts.h"

#include "cli/ExitStatus.h"

#include <csignal>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kolvex::cli {
namespace {

std::atomic<bool> interruptFlag{false};

std::mutex promptLock;
bool awaitingPassword = false;
int promptTty = -1;
termios promptFormer{};

sigset_t interruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

void waitForInterrupts(sigset_t signals) {
    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0) {
            continue;
        }
        const std::lock_guard lock(promptLock);
        if (awaitingPassword) {
            if (promptTty >= 0) {
                tcsetattr(promptTty, TCSAFLUSH, &promptFormer);
                [[maybe_unused]] const ssize_t written = write(promptTty, "\n", 1);
            }
            // The lock is still held, so awaitingPassword cannot turn false between the check and
            // the exit.
            _exit(Cancelled);
        }
        interruptFlag.store(true);
    }
}

} // namespace

void takeInterrupts() {
    const sigset_t signals = interruptSignals();
    // Blocked before the thread starts, which inherits the mask: unblocked, a signal could take
    // its default action and end the program.
    if (const int error = pthread_sigmask(SIG_BLOCK, &signals, nullptr); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    }
    std::thread(waitForInterrupts, signals).detach();
}

const std::atomic<bool>& interrupted() {
    return interruptFlag;
}

AwaitingPassword::AwaitingPassword() {
    const std::lock_guard lock(promptLock);
    awaitingPassword = true;
}

AwaitingPassword::~AwaitingPassword() {
    const std::lock_guard lock(promptLock);
    awaitingPassword = false;
}

// Called before the echo goes off, so that an interrupt from then on finds the settings to put
// back.
void setPrompt(int tty, const termios& former) {
    const std::lock_guard lock(promptLock);
    promptTty = tty;
    promptFormer = former;
}

void clearPrompt() {
    const std::lock_guard lock(promptLock);
    promptTty = -1;
}

} // namespace kolvex::cli
