#pragma once

#include "container/Outcome.h"
#include "files/OpenWriters.h"

#include <string>
#include <vector>

namespace kolvex::words {

// The title of every message but the wrong password's.
inline constexpr const char* kTitle = "Norvane(R) Kolvex";

// The sealing's two passwords differ.
inline constexpr const char* kPasswordsDiffer = "Пароли не совпадают!";

// What the user is told of an outcome, in Russian (UTF-8); empty for Done, and for Cancelled,
// which the user asked for.
std::string outcomeText(Outcome outcome);

// The refusal of a file that other programs have open for writing (OpenForWriting), naming each
// by its name and process number; the outcome's own text when none was seen.
std::string describeWriters(const std::vector<FileWriter>& writers);

// "Кодирование файла «name»", the file being sealed or opened; workLabel adds the ellipsis, for
// the progress of one file.
std::string fileStep(bool sealing, const std::string& name);
std::string workLabel(bool sealing, const std::string& name);

// Whether the outcome's message goes under kTitle; the wrong password's has no title.
bool outcomeTitled(Outcome outcome);

} // namespace kolvex::words
