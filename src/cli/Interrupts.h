#pragma once

#include <atomic>
#include <termios.h>

namespace kolvex::cli {

// Ctrl+C (SIGINT), SIGTERM and SIGHUP are taken by a thread of their own, so that no call of the
// work is interrupted by them. While the password is awaited they end the program, with the
// terminal put back as it was; during the work they ask it to stop, which leaves the file as it
// was.
//
// Blocks those signals in the calling thread and so in every thread it starts later, and starts
// the thread that waits for them. Throws std::system_error when that thread cannot start.
void takeInterrupts();

// Set once an interrupt came during the work.
const std::atomic<bool>& interrupted();

// While one lives, the password is awaited: nothing of the files has been touched, so an
// interrupt ends the program at once with Cancelled, however the wait is blocked (a FIFO without
// a writer, a descriptor that gives nothing, the terminal).
class AwaitingPassword {
public:
    AwaitingPassword();
    ~AwaitingPassword();
    AwaitingPassword(const AwaitingPassword&) = delete;
    AwaitingPassword& operator=(const AwaitingPassword&) = delete;
};

// While a password is asked on the terminal tty with its echo off, from setPrompt to clearPrompt:
// the terminal's former settings, put back before the program ends on an interrupt.
void setPrompt(int tty, const termios& former);
void clearPrompt();

} // namespace kolvex::cli
