#include "ui/BatchWork.h"

#include "container/Progress.h"
#include "container/Sealing.h"
#include "files/FolderNames.h"
#include "runtime/Clock.h"
#include "ui/PathText.h"
#include "words/FailureWords.h"
#include "words/WorkReport.h"

#include <exception>
#include <sys/stat.h>

namespace kolvex::ui {
namespace {

using words::Fate;
using words::FileFate;

std::uint64_t sizeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

FileFate workOnFile(FileAction action, const std::string& path, const std::string& password,
                    const Progress& shownProgress) {
    const Classification found = classify(path);
    const FileKind kind = found.kind;
    // A path that could not be followed, or a file that cannot be read: the system's reason.
    if (found.error != 0) {
        return FileFate{Fate::Failed, words::describeUnclassified(path, found, shownPathText)};
    }
    if (kind == FileKind::NoFile) {
        return words::noFile(path, shownPathText);
    }
    if (unfit(action, kind)) {
        return kind == FileKind::Sealed ? words::alreadySealed(path, shownPathText)
                                        : words::notSealed(path, shownPathText);
    }
    const bool sealing = seals(action, kind);
    const words::WorkReport report = words::reportOfWork(
        [&](const Progress& progress) {
            return sealing ? sealFile(path, password, SystemClock(), progress)
                           : openSealedFile(path, password, progress);
        },
        shownProgress, shownPathText);
    FileFate fate{Fate::Failed, report.text};
    if (report.outcome) {
        fate = words::fateOf(*report.outcome, path, shownPathText);
        if (report.outcome ==
            Outcome::OpenForWriting) { // the programs named, as a single file's are
            fate.note = report.text;
        }
    }
    if (!report.leftovers.summary.empty()) {
        const std::string told = report.leftovers.summary + "\n" + report.leftovers.names;
        fate.note = fate.note.empty() ? told : told + "\n" + fate.note;
    }
    return fate;
}

} // namespace

std::vector<BatchFile> listBatch(const std::vector<std::string>& paths,
                                 std::vector<Leftover>& leftovers, const std::atomic<bool>& stale) {
    std::vector<BatchFile> files;
    files.reserve(paths.size());
    FolderNames listed; // each folder listed once, however many of its files are given
    for (const std::string& path : paths) {
        if (!stale) {
            for (Leftover& leftover : tidyLeftovers(path, &stale, &listed)) {
                leftovers.push_back(std::move(leftover));
            }
        }
        files.push_back(BatchFile{path, classify(path).kind, sizeOf(path)});
    }
    return files;
}

std::vector<words::FileFate> BatchProgress::fates() const {
    const std::lock_guard lock(mutex_);
    return fates_;
}

void BatchProgress::start(std::size_t file, std::uint64_t bytesBefore) noexcept {
    bytesDone_ = bytesBefore;
    current_ = file;
}

void BatchProgress::end(std::size_t file, words::FileFate fate) {
    const std::lock_guard lock(mutex_);
    fates_.at(file) = std::move(fate);
}

void runBatch(FileAction action, const std::vector<BatchFile>& files, const std::string& password,
              BatchProgress& progress) {
    std::uint64_t before = 0;
    FolderNames listed; // each folder listed once for the look beside its files
    for (std::size_t i = 0; i < files.size() && !progress.cancelFlag(); ++i) {
        const BatchFile& file = files[i];
        progress.start(i, before);
        Progress shown;
        shown.cancel = &progress.cancelFlag();
        shown.listed = &listed;
        shown.report = [&progress, before, size = file.size](std::uint64_t done,
                                                             std::uint64_t total) {
            progress.advance(before +
                             (total == 0 ? size
                                         : static_cast<std::uint64_t>(static_cast<double>(size) *
                                                                      static_cast<double>(done) /
                                                                      static_cast<double>(total))));
        };
        FileFate fate;
        try {
            fate = workOnFile(action, file.path, password, shown);
        } catch (const std::bad_alloc&) { // even the words could not be had
            fate = FileFate{Fate::Failed, {}};
        } catch (const std::exception& failure) {
            fate = words::failedOtherwise(file.path, failure.what(), shownPathText);
        }
        before += file.size;
        progress.advance(before);
        progress.end(i, std::move(fate));
    }
}

} // namespace kolvex::ui
