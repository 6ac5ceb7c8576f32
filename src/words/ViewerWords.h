#pragma once

#include "viewer/ViewedFile.h"

#include <cstdint>
#include <string>

namespace kolvex::words {

// What the viewer tells of its file, its selection and its search.

// A selection of more than limit bytes is not copied; sizes in МБ, as "300,0 МБ".
std::string selectionTooLarge(std::uint64_t selected, std::uint64_t limit);

inline constexpr const char* kSelectionOutOfMemory =
    "Не удалось скопировать выделенное: недостаточно памяти.";

// The search bar's results.
inline constexpr const char* kNotFound = "не найдено";
inline constexpr const char* kNotFoundInWhatWasRead =
    "не найдено в прочитанном; остальное не просмотрено: файл изменён";

// The file grew while shown, and its new lines are shown too.
inline constexpr const char* kFileGrew =
    "Файл дописан другой программой, пока он открыт здесь: показано и дописанное.";

// The file can no longer be read (its state not Intact): why, that only what was read before is
// shown, and how much that is when the file was not held whole. failure is the words of the
// failed read, for Unreadable.
std::string noLongerRead(const ViewedFile& file, const std::string& failure);

} // namespace kolvex::words
