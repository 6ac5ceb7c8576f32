#pragma once

#include "container/Classification.h"
#include "container/Outcome.h"
#include "words/FailureWords.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kolvex::words {

// What became of one file of a batch.
enum class Fate {
    Waiting,   // not reached yet, or not at all: the batch was cancelled before it
    Done,      // sealed or opened
    Skipped,   // the action does not fit it: left as it was
    Failed,    // left as it was, for the reason told
    Cancelled, // in flight when the batch was cancelled: left as it was
};

// A file's fate and what the user is told of it: why it was skipped or failed, what a done file
// leaves to know; each note names the file.
struct FileFate {
    Fate fate = Fate::Waiting;
    std::string note;
};

// The state of the file in flight, in the batch's list.
inline constexpr const char* kInFlight = "в работе…";

// What the batch window says while it looks at the files, once asked to cancel, and at its end.
inline constexpr const char* kBatchListing = "Проверка файлов…";
inline constexpr const char* kBatchCancelling =
    "Отмена: файл в работе будет закончен или оставлен как был…";
inline constexpr const char* kBatchEnded = "Работа закончена.";

// What a file is, in the batch's list: "обычный файл", "закодированный файл", "нет файла".
std::string kindWord(FileKind kind);

// A fate, in the batch's list: "готово", "пропущен" ...
std::string fateWord(Fate fate);

// Why a file the action does not fit is skipped; why a path that names no file fails.
FileFate alreadySealed(const std::string& path, const ShowPath& show = pathAsItIs);
FileFate notSealed(const std::string& path, const ShowPath& show = pathAsItIs);
FileFate noFile(const std::string& path, const ShowPath& show = pathAsItIs);

// A file whose work failed in a way no other words tell (what: the failure's own text).
FileFate failedOtherwise(const std::string& path, const std::string& what,
                         const ShowPath& show = pathAsItIs);

// The fate of a file whose sealing or opening came to outcome.
FileFate fateOf(Outcome outcome, const std::string& path, const ShowPath& show = pathAsItIs);

// "Кодирование файла «name» (2 из 3)…", for the file in flight.
std::string batchStep(bool sealing, const std::string& name, std::size_t number, std::size_t count);

// The batch's end: how many files were done, skipped, failed and not reached, each group with
// its files' notes.
std::string batchSummary(const std::vector<FileFate>& fates);

} // namespace kolvex::words
