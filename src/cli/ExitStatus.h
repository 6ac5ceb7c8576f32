#pragma once

#include "container/Outcome.h"

namespace kolvex::cli {

// kolvex-cli's exit statuses, one for each thing that can come of a file, as its man page lists
// them. With several files the status is that of the first one that did not end with Success.
enum ExitStatus : int {
    Success = 0,
    WrongPassword = 1,
    Usage = 2,           // the command line, no password to be had, or one refused
    PasswordsDiffer = 3, // the password and its confirmation differ
    Damaged = 4,         // the body, or the header cut short
    Busy = 5,            // locked, or open for writing in another program
    NotSealed = 6,       // to be opened, or asked about, but not sealed
    AlreadySealed = 7,
    NoFile = 8, // no regular file at the path
    NotWritable = 9,
    ProtectedFolder = 10,
    HardLinked = 11,
    NoSpace = 12,
    Changed = 13,
    OutOfMemory = 14,
    PasswordNotEncodable = 15,
    FileFailed = 16, // a file operation failed, or the work could not start
    NotDurable = 17, // replaced, not confirmed on disk
    AccessNotKept = 18,
    NotOnDisk = 19,  // on a file system of the kernel's, whose sizes are not the content's
    Cancelled = 130, // Ctrl+C, SIGTERM, SIGHUP, as a shell reports a SIGINT
};

ExitStatus exitStatusOf(Outcome outcome);

} // namespace kolvex::cli
