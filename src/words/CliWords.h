#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kolvex::words {

// What kolvex-cli says on its own, beyond the outcomes and failures it shares with the windows.

// The help, and what is wrong with the command line before it.
extern const char* const kCliUsage;
std::string unknownOption(const std::string& option);
std::string valueMissing(const std::string& option);
inline constexpr const char* kOnePasswordSource = "пароль можно взять только из одного места";
std::string notADescriptor(const std::string& value);
inline constexpr const char* kNoCommand = "не указано, что делать";
std::string unknownCommand(const std::string& command);
inline constexpr const char* kNoFileGiven = "не указан ни один файл";

// Where the password comes from, and why it could not be had from there.
inline constexpr const char* kFromTerminal = "терминала";
std::string fromFile(const std::string& path);
std::string fromDescriptor(int fd);
std::string passwordUnreadable(const std::string& from, int error);
inline constexpr const char* kNoTerminal =
    "Нет терминала, на котором можно спросить пароль: укажите --password-file или --password-fd.";
inline constexpr const char* kPasswordPrompt = "Пароль: ";
inline constexpr const char* kConfirmationPrompt = "Подтверждение пароля: ";

// A file the command does not fit, refused or, among a folder's files, passed over.
std::string notFound(const std::string& path);
std::string alreadySealed(const std::string& path);
std::string notSealed(const std::string& path);
std::string skipped(const std::string& path, bool sealed);

// The work on the file was interrupted; it failed in a way no other words tell (what: the
// failure's own text).
std::string interruptedWork(const std::string& path);
std::string failedOtherwise(const std::string& what);

// The answer of status: "path: закодирован".
std::string statusAnswer(const std::string& path, bool sealed);

// "Кодирование: 12 из 100 файлов, 45%", the line of a batch.
std::string batchLine(bool sealing, std::size_t done, std::size_t count, int percent);

} // namespace kolvex::words
