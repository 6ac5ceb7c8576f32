#pragma once

#include "container/Outcome.h"
#include "container/Progress.h"
#include "words/FailureWords.h"
#include "words/LeftoverWords.h"

#include <functional>
#include <optional>
#include <string>

namespace kolvex::words {

// What came of sealing or opening one file, in the words every program of Kolvex tells it.
struct WorkReport {
    // The outcome the work came to; OutOfMemory also where the memory ran out on the way; none
    // where a failure ended the work.
    std::optional<Outcome> outcome;
    // The outcome's words (empty for Done and Cancelled; the programs named for OpenForWriting),
    // or the failure's.
    std::string text;
    // Whether text names the file already: a failed file operation's words do.
    bool namesFile = false;
    // What the work found left beside the file by an interrupted run.
    LeftoverNotice leftovers;
};

// Seals or opens one file, telling how far it has got through the progress it is given.
using FileWork = std::function<Outcome(const Progress& progress)>;

// Runs the work with the progress, keeping what it is told of leftovers and of the programs
// writing to the file, and gives what came of it: a failed file operation, memory running out and
// threads that could not be started are caught and told; any other exception passes.
WorkReport reportOfWork(const FileWork& work, Progress progress, const ShowPath& show = pathAsItIs);

// The work's threads could not be started (std::system_error's code): nothing was replaced.
WorkReport notStarted(int error);

} // namespace kolvex::words
