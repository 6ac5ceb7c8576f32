#include "words/BatchWords.h"

#include "words/OutcomeWords.h"
#include "words/Phrases.h"

namespace kolvex::words {
namespace {

FileFate about(Fate fate, const std::string& path, const ShowPath& show, const std::string& text) {
    return FileFate{fate, "Файл " + quoted(show(path)) + ": " + text};
}

// One group of the summary: its heading with the count, then each file's note.
void addGroup(std::string& summary, const std::vector<FileFate>& fates, Fate fate,
              const char* heading) {
    std::string notes;
    std::uint64_t count = 0;
    for (const FileFate& file : fates) {
        if (file.fate == fate) {
            ++count;
            if (!file.note.empty()) {
                notes += "\n" + file.note;
            }
        }
    }
    if (count == 0) {
        return;
    }
    if (!summary.empty()) {
        summary += "\n\n";
    }
    summary += std::string(heading) + ": " + counted(count, kFiles) + "." + notes;
}

} // namespace

std::string kindWord(FileKind kind) {
    switch (kind) {
    case FileKind::Plain:
        return "обычный файл";
    case FileKind::Sealed:
        return "закодированный файл";
    case FileKind::Unreadable:
        return "нет доступа";
    case FileKind::NoFile:
        break;
    }
    return "нет файла";
}

std::string fateWord(Fate fate) {
    switch (fate) {
    case Fate::Done:
        return "готово";
    case Fate::Skipped:
        return "пропущен";
    case Fate::Failed:
        return "не удалось";
    case Fate::Cancelled:
        return "прерван, не изменён";
    case Fate::Waiting:
        break;
    }
    return "не обработан";
}

FileFate alreadySealed(const std::string& path, const ShowPath& show) {
    return about(Fate::Skipped, path, show, "уже закодирован, оставлен как есть.");
}

FileFate notSealed(const std::string& path, const ShowPath& show) {
    return about(Fate::Skipped, path, show, "не закодирован, оставлен как есть.");
}

FileFate noFile(const std::string& path, const ShowPath& show) {
    return about(Fate::Failed, path, show, kNotFound);
}

FileFate failedOtherwise(const std::string& path, const std::string& what, const ShowPath& show) {
    return about(Fate::Failed, path, show, "не удалось обработать: " + what + ".");
}

FileFate fateOf(Outcome outcome, const std::string& path, const ShowPath& show) {
    switch (outcome) {
    case Outcome::Done:
        return FileFate{Fate::Done, {}};
    case Outcome::DoneNotDurable:
    case Outcome::DoneAccessNotKept:
        return about(Fate::Done, path, show, outcomeText(outcome));
    case Outcome::Cancelled:
        return about(Fate::Cancelled, path, show, "работа прервана, файл не изменён.");
    case Outcome::AlreadySealed: // sealed meanwhile by someone else
        return alreadySealed(path, show);
    default:
        return about(Fate::Failed, path, show, outcomeText(outcome));
    }
}

std::string batchStep(bool sealing, const std::string& name, std::size_t number,
                      std::size_t count) {
    return fileStep(sealing, name) + " (" + outOf(std::to_string(number), std::to_string(count)) +
           ")…";
}

std::string batchSummary(const std::vector<FileFate>& fates) {
    std::string summary;
    addGroup(summary, fates, Fate::Done, "Готово");
    addGroup(summary, fates, Fate::Skipped, "Пропущено");
    addGroup(summary, fates, Fate::Failed, "Не удалось");
    addGroup(summary, fates, Fate::Cancelled, "Прервано, не изменено");
    addGroup(summary, fates, Fate::Waiting, "Не обработано: работа прервана раньше");
    return summary;
}

} // namespace kolvex::words
