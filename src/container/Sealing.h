#pragma once

#include "runtime/Clock.h"

#include <string>
#include <string_view>

namespace kolvex {

// What sealing or opening a file came to. Everything but Done and DoneNotDurable leaves the file
// exactly as it was. A failing file operation is not an outcome: it throws FileError, and the
// file keeps its former content then too.
enum class Outcome {
    Done,
    DoneNotDurable, // replaced, but the folder's sync failed: not confirmed on disk
    WrongPassword,
    Damaged,              // a sealed file whose body is not armour text
    PasswordNotEncodable, // the password holds a character Windows-1251 cannot hold
    NotWritable,          // the file or its folder may not be written (permissions, immutable)
    HardLinked,           // other names of the file would keep the former content
    NoSpace,              // the folder has too little free space for the new content
};

// The outcome's name as it stands above ("Done", "WrongPassword" ...), for reports and logs.
const char* outcomeName(Outcome outcome);

// Seals the file at path in place with the password (UTF-8), salted from the clock.
[[nodiscard]] Outcome sealFile(const std::string& path, std::string_view password,
                               const Clock& clock);

// Opens the sealed file at path in place with the password (UTF-8).
[[nodiscard]] Outcome openSealedFile(const std::string& path, std::string_view password);

} // namespace kolvex
