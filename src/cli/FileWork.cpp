#include "cli/FileWork.h"

#include "cli/Interrupts.h"
#include "container/Classification.h"
#include "container/Leftovers.h"
#include "container/Sealing.h"
#include "files/FileError.h"
#include "runtime/Clock.h"
#include "words/FailureWords.h"
#include "words/LeftoverWords.h"
#include "words/OutcomeWords.h"

#include <cstdio>
#include <exception>
#include <new>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kolvex::cli {
namespace {

// Where a worker of a batch keeps its file's words until they are said; null: said at once.
thread_local Told* keptWords = nullptr;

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

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "Кодирование файла «report.docx»… 42%", rewritten in place as the percentage grows.
class ProgressLine {
public:
    ProgressLine(Work work, const std::string& path)
        : shown_(keptWords == nullptr && isatty(STDERR_FILENO) == 1),
          label_((work == Work::Seal ? "Кодирование файла «" : "Декодирование файла «") +
                 baseName(path) + "»…") {}
    ~ProgressLine() {
        if (shown_ && percent_ >= 0) {
            std::fputs("\r\033[K", stderr);
        }
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Told of what an interrupted run left beside the file, and of the programs that have it
    // open for writing: kept, to be said after the line.
    Progress progress(std::vector<Leftover>& leftovers, std::vector<FileWriter>& writers,
                      Batch& batch) {
        Progress progress;
        progress.cancel = &interrupted();
        progress.listed = &batch.listed;
        progress.leftover = [&leftovers](const Leftover& leftover) {
            leftovers.push_back(leftover);
        };
        progress.writers = [&writers](const std::vector<FileWriter>& found) { writers = found; };
        if (Told* told = keptWords) {
            progress.report = [told](std::uint64_t done, std::uint64_t total) {
                told->permille = total == 0 ? 1000 : static_cast<unsigned>(done * 1000 / total);
            };
        } else if (shown_) {
            progress.report = [this](std::uint64_t done, std::uint64_t total) {
                const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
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
    int percent_ = -1;
};

void tellLeftovers(const std::vector<Leftover>& leftovers) {
    const words::LeftoverNotice notice = words::describeLeftovers(leftovers);
    if (!notice.summary.empty()) {
        tell(notice.summary + "\n" + notice.names);
    }
}

ExitStatus kindRefusal(Work work, const std::string& path, const Classification& found) {
    // A path that could not be followed, or a file that cannot be read: the system's reason.
    if (found.error != 0) {
        const auto step =
            found.kind == FileKind::Unreadable ? FileError::Step::Open : FileError::Step::Resolve;
        tell(words::describeFailure(FileError(step, path, found.error)));
        return FileFailed;
    }
    if (found.kind == FileKind::NoFile) {
        tell("Файл «" + path + "» не найден, или это не обычный файл.");
        return NoFile;
    }
    if (work == Work::Seal && found.kind == FileKind::Sealed) {
        tell("Файл «" + path + "» уже закодирован.");
        return AlreadySealed;
    }
    if (work == Work::Open && found.kind == FileKind::Plain) {
        tell("Файл «" + path + "» не закодирован: декодировать нечего.");
        return NotSealed;
    }
    return Success;
}

ExitStatus tellOutcome(Work work, const std::string& path, Outcome outcome,
                       const std::vector<FileWriter>& writers) {
    switch (outcome) {
    case Outcome::Cancelled:
        tell("Работа прервана: файл «" + path + "» не изменён.");
        break;
    case Outcome::AlreadySealed: // sealed meanwhile by someone else
        return kindRefusal(work, path, {FileKind::Sealed});
    case Outcome::OpenForWriting:
        tellAbout(path, words::describeWriters(writers));
        break;
    default:
        if (const std::string text = words::outcomeText(outcome); !text.empty()) {
            tellAbout(path, text);
        }
    }
    return exitStatusOf(outcome);
}

} // namespace

KeptWords::KeptWords(Told& told) {
    keptWords = &told;
}

KeptWords::~KeptWords() {
    keptWords = nullptr;
}

ExitStatus workOnFile(Work work, const std::string& path, const std::string& password,
                      Batch& batch) {
    const Classification found = classify(path);
    if (batch.skipsUnfit &&
        (work == Work::Seal ? found.kind == FileKind::Sealed : found.kind == FileKind::Plain)) {
        tell("Файл «" + path +
             (found.kind == FileKind::Sealed ? "» пропущен: он уже закодирован."
                                             : "» пропущен: он не закодирован."));
        return Success;
    }
    if (const ExitStatus refused = kindRefusal(work, path, found); refused != Success) {
        return refused;
    }
    std::vector<Leftover> leftovers;
    std::vector<FileWriter> writers;
    try {
        Outcome outcome = Outcome::Done;
        {
            ProgressLine line(work, path); // cleared before anything else is told
            outcome = work == Work::Seal
                          ? sealFile(path, password, SystemClock(),
                                     line.progress(leftovers, writers, batch), batch.threads)
                          : openSealedFile(path, password, line.progress(leftovers, writers, batch),
                                           batch.threads);
        }
        tellLeftovers(leftovers);
        return tellOutcome(work, path, outcome, writers);
    } catch (const FileError& failure) {
        tellLeftovers(leftovers);
        tell(words::describeOperationFailure(failure));
    } catch (const std::bad_alloc&) {
        tellAbout(path, words::outcomeText(Outcome::OutOfMemory));
        return OutOfMemory;
    } catch (const std::system_error& failure) {
        // The work's threads could not be started: nothing was replaced.
        tellAbout(path, words::describeStartFailure(failure.code().value()));
    } catch (const std::exception& failure) {
        tellAbout(path, std::string("Не удалось обработать файл: ") + failure.what() + ".");
    }
    return FileFailed;
}

ExitStatus tellStatus(const std::string& path, Batch& batch) {
    // As the window looks at a path: what an interrupted run left beside the file dealt with.
    tellLeftovers(tidyLeftovers(path, &interrupted(), &batch.listed));
    if (interrupted()) {
        return Cancelled;
    }
    const Classification found = classify(path);
    switch (found.kind) {
    case FileKind::Sealed:
        answer(path + ": закодирован");
        return Success;
    case FileKind::Plain:
        answer(path + ": не закодирован");
        return NotSealed;
    case FileKind::NoFile:
    case FileKind::Unreadable:
        break;
    }
    return kindRefusal(Work::Open, path, found);
}

} // namespace kolvex::cli
