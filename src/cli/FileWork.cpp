/*
 * Seals, opens or reports on one file, says what came of it and returns the exit status. The file
 * is classified first and refused if its kind does not suit the work; otherwise the work runs
 * under a progress line, and its report is turned into words and a status. Words go straight to
 * the terminal streams, or, while a KeptWords lives on the thread, into its Told, which lets a
 * batch say them later in order.
 */
#include "cli/FileWork.h"

#include "cli/Interrupts.h"
#include "container/Classification.h"
#include "container/Leftovers.h"
#include "container/Sealing.h"
#include "files/LastName.h"
#include "runtime/Clock.h"
#include "words/CliWords.h"
#include "words/FailureWords.h"
#include "words/LeftoverWords.h"
#include "words/OutcomeWords.h"
#include "words/WorkReport.h"

#include <cstdio>
#include <exception>
#include <unistd.h>
#include <vector>

namespace kolvex::cli {
namespace {

// Where a worker of a batch keeps its file's words until they are said; null: said at once.
thread_local Told* keptWords = nullptr;

// The prefix and line end are added in both branches, so kept errors can be printed later exactly
// as they stand.
void tell(const std::string& text) {
    if (keptWords != nullptr) {
        keptWords->errors += "kolvex-cli: " + text + "\n";
        return;
    }
    std::fprintf(stderr, "kolvex-cli: %s\n", text.c_str());
}

void answer(const std::string& text) {
    if (keptWords != nullptr) {
        keptWords->answers += text + "\n";
        return;
    }
    std::printf("%s\n", text.c_str());
}

void tellAbout(const std::string& path, const std::string& text) {
    tell(path + ": " + text);
}

FileAction actionOf(Work work) {
    return work == Work::Seal ? FileAction::Seal : FileAction::Open;
}

// "Кодирование файла «report.docx»… 42%", rewritten in place as the percentage grows.
class ProgressLine {
public:
    // Nothing is drawn while words are kept: the files of a batch run side by side and would
    // overwrite one another's line.
    ProgressLine(Work work, const std::string& path)
        : shown_(keptWords == nullptr && isatty(STDERR_FILENO) == 1),
          label_(words::workLabel(work == Work::Seal, lastName(path))) {}
    ~ProgressLine() {
        if (shown_ && percent_ >= 0) {
            std::fputs("\r\033[K", stderr);
        }
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The callback holds either this line or the Told, so both must outlive the work that reports.
    // The Told pointer is copied into the callback because keptWords is thread-local and would
    // read as null on a thread without a KeptWords.
    Progress progress(Batch& batch) {
        Progress progress;
        progress.cancel = &interrupted();
        progress.listed = &batch.listed;
        if (Told* told = keptWords) {
            progress.report = [told](std::uint64_t done, std::uint64_t total) {
                told->permille = total == 0 ? 1000 : static_cast<unsigned>(done * 1000 / total);
            };
        } else if (shown_) {
            progress.report = [this](std::uint64_t done, std::uint64_t total) {
                const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
                // Redrawn only when the whole percentage changes: with a total of 1000, 420 to 429
                // done all give 42. A growing number never gets shorter, so the new text covers
                // the old without erasing it.
                if (percent != percent_) {
                    percent_ = percent;
                    std::fprintf(stderr, "\r%s %d%%", label_.c_str(), percent);
                }
            };
        }
        return progress;
    }

private:
    bool shown_;
    std::string label_;
    // -1 means nothing drawn yet: a first report of 0% still differs from it and is shown, and the
    // destructor leaves an untouched line alone.
    int percent_ = -1;
};

void tellLeftovers(const words::LeftoverNotice& notice) {
    if (!notice.summary.empty()) {
        tell(notice.summary + "\n" + notice.names);
    }
}

// Returns Success, having told nothing, when the file suits the work. The system's error is looked
// at before the kind, so its reason wins over a plain "not found".
ExitStatus kindRefusal(Work work, const std::string& path, const Classification& found) {
    // A path that could not be followed, or a file that cannot be read: the system's reason.
    if (found.error != 0) {
        tell(words::describeUnclassified(path, found));
        return FileFailed;
    }
    if (found.kind == FileKind::NoFile) {
        tell(words::notFound(path));
        return NoFile;
    }
    if (unfit(actionOf(work), found.kind)) {
        const bool sealed = found.kind == FileKind::Sealed;
        tell(sealed ? words::alreadySealed(path) : words::notSealed(path));
        return sealed ? AlreadySealed : NotSealed;
    }
    return Success;
}

// Leftovers are told first, whatever the outcome. A report without an outcome gives FileFailed,
// its text prefixed with the path unless it already names the file.
ExitStatus tellOutcome(Work work, const std::string& path, const words::WorkReport& report) {
    tellLeftovers(report.leftovers);
    if (!report.outcome) {
        if (report.namesFile) {
            tell(report.text);
        } else {
            tellAbout(path, report.text);
        }
        return FileFailed;
    }
    switch (*report.outcome) {
    case Outcome::Cancelled:
        tell(words::interruptedWork(path));
        break;
    case Outcome::AlreadySealed: // sealed meanwhile by someone else
        return kindRefusal(work, path, {FileKind::Sealed});
    default:
        // An empty text means there is nothing to add, so the file ends silently and only the
        // status speaks.
        if (!report.text.empty()) {
            tellAbout(path, report.text);
        }
    }
    return exitStatusOf(*report.outcome);
}

} // namespace

KeptWords::KeptWords(Told& told) {
    keptWords = &told;
}

// Resets to null rather than to an earlier value, so only one KeptWords may live on a thread at a
// time, and it must end on the thread that made it.
KeptWords::~KeptWords() {
    keptWords = nullptr;
}

ExitStatus workOnFile(Work work, const std::string& path, const std::string& password,
                      Batch& batch) {
    const Classification found = classify(path);
    // Must come before kindRefusal, which would return AlreadySealed or NotSealed for the same
    // file; Success here keeps a skipped file from setting the status of the whole batch.
    if (batch.skipsUnfit && unfit(actionOf(work), found.kind)) {
        tell(words::skipped(path, found.kind == FileKind::Sealed));
        return Success;
    }
    if (const ExitStatus refused = kindRefusal(work, path, found); refused != Success) {
        return refused;
    }
    // In a batch this runs on a worker thread, where an exception leaving the thread's function
    // would end the whole process; one thrown by the work becomes words and FileFailed instead.
    try {
        words::WorkReport report;
        {
            ProgressLine line(work, path); // cleared before anything else is told
            report = words::reportOfWork(
                [&](const Progress& progress) {
                    return work == Work::Seal
                               ? sealFile(path, password, SystemClock(), progress, batch.threads)
                               : openSealedFile(path, password, progress, batch.threads);
                },
                line.progress(batch));
        }
        return tellOutcome(work, path, report);
    } catch (const std::exception& failure) {
        tellAbout(path, words::failedOtherwise(failure.what()));
    }
    return FileFailed;
}

ExitStatus tellStatus(const std::string& path, Batch& batch) {
    // As the window looks at a path: what an interrupted run left beside the file dealt with.
    tellLeftovers(words::describeLeftovers(tidyLeftovers(path, &interrupted(), &batch.listed)));
    if (interrupted()) {
        return Cancelled;
    }
    // Classified only after the tidying, so the answer describes the path as the tidying left it.
    const Classification found = classify(path);
    switch (found.kind) {
    case FileKind::Sealed:
        answer(words::statusAnswer(path, true));
        return Success;
    case FileKind::Plain:
        answer(words::statusAnswer(path, false));
        return NotSealed;
    case FileKind::NoFile:
    case FileKind::Unreadable:
        break;
    }
    // A missing file or a system error is decided in kindRefusal before the kind of work matters,
    // so Work::Open only serves to fill the parameter in those cases.
    return kindRefusal(Work::Open, path, found);
}

} // namespace kolvex::cli
