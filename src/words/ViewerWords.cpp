/*
 * Words two of the viewer's messages: a selection too large to copy, with sizes in МБ, and a file
 * that can no longer be read, with the cause taken from the file's state and the amount read so
 * far.
 */
#include "words/ViewerWords.h"

#include "words/Phrases.h"

namespace kolvex::words {
namespace {

// Megabytes with one decimal after a comma, rounded to the nearest tenth.
std::string mebibytes(std::uint64_t bytes, bool tenths) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // Both forms round halves up, and divide before multiplying so that large sizes do not
    // overflow. 1572864 bytes give "2" without tenths and "1,5" with them.
    if (!tenths) {
        return groupedDigits(bytes / kMiB + (bytes % kMiB + kMiB / 2) / kMiB);
    }
    const std::uint64_t shown = bytes / kMiB * 10 + (bytes % kMiB * 10 + kMiB / 2) / kMiB;
    return groupedDigits(shown / 10) + "," + std::to_string(shown % 10);
}

} // namespace

std::string selectionTooLarge(std::uint64_t selected, std::uint64_t limit) {
    return "Выделено слишком много, чтобы скопировать: " + mebibytes(selected, true) +
           " МБ. Скопировать можно не больше " + mebibytes(limit, false) + " МБ.";
}

std::string noLongerRead(const ViewedFile& file, const std::string& failure) {
    const std::string readBefore = " Показано только прочитанное раньше.";
    std::string told;
    switch (file.state()) {
    case ViewedFile::State::Changed:
        told = "Файл изменён другой программой, пока он открыт здесь. Показано только "
               "прочитанное до изменения; чтобы увидеть новое содержимое, откройте просмотр "
               "снова.";
        break;
    case ViewedFile::State::Gone:
        told = "Файл удалён или переименован, пока он открыт здесь." + readBefore;
        break;
    // Only here is failure used. Intact would land here too, so the caller must ask only once
    // reading has stopped.
    default:
        told = failure + readBefore;
        break;
    }
    // What was never read cannot be shown any more: how much that is.
    if (!file.held()) {
        // Skipped when the file is held whole, as nothing is missing from view then.
        told += " Прочитано " + outOf(dataSize(file.heldBytes()), dataSize(file.size())) +
                "; остальное недоступно.";
    }
    return told;
}

} // namespace kolvex::words
