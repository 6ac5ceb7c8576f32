/*
 * Runs one sealing or opening and turns its result, or the exceptions it is known to end with,
 * into a WorkReport. Callbacks set on the progress collect leftovers and writers during the run,
 * and the texts are made from them afterwards.
 */
#include "words/WorkReport.h"

#include "files/FileError.h"
#include "words/OutcomeWords.h"

#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace kolvex::words {

WorkReport reportOfWork(const FileWork& work, Progress progress, const ShowPath& show) {
    std::vector<Leftover> leftovers;
    std::vector<FileWriter> writers;
    // Both callbacks replace those the caller set, and refer to locals, so the work must not call
    // them after it returns. Leftovers add up, while each report of writers replaces the one
    // before.
    progress.leftover = [&leftovers](const Leftover& leftover) { leftovers.push_back(leftover); };
    progress.writers = [&writers](const std::vector<FileWriter>& found) { writers = found; };
    WorkReport report;
    try {
        const Outcome outcome = work(progress);
        report.outcome = outcome;
        report.text =
            outcome == Outcome::OpenForWriting ? describeWriters(writers) : outcomeText(outcome);
    } catch (const FileError& failure) {
        report.text = describeOperationFailure(failure, show);
        report.namesFile = true;
    } catch (const std::bad_alloc&) {
        report.outcome = Outcome::OutOfMemory;
        report.text = outcomeText(Outcome::OutOfMemory);
    } catch (const std::system_error& failure) {
        report = notStarted(failure.code().value());
    }
    // Done after the try, since notStarted replaces the whole report; this way leftovers are told
    // even when the work threw.
    report.leftovers = describeLeftovers(leftovers, show);
    return report;
}

WorkReport notStarted(int error) {
    WorkReport report;
    report.text = describeStartFailure(error);
    return report;
}

} // namespace kolvex::words
