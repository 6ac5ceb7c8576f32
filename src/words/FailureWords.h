#pragma once

#include "files/FileError.h"
#include "words/SystemReason.h"

#include <functional>
#include <string>

namespace kolvex::words {

// How a path stands in a message, from its bytes: as they are on a terminal; the windows show
// bytes that are not UTF-8 readably.
using ShowPath = std::function<std::string(const std::string& path)>;
std::string pathAsItIs(const std::string& path);

// "Не удалось прочитать файл «path»: нет места на диске." from a failed file operation.
std::string describeFailure(const FileError& failure, const ShowPath& show = pathAsItIs);

// The message for a sealing or opening that failed: what failed, a file it left beside the path,
// and what the file holds now.
std::string describeOperationFailure(const FileError& failure, const ShowPath& show = pathAsItIs);

// A folder whose files were to be worked on could not be read.
std::string describeUnreadableFolder(const std::string& path, int error);

// The work's threads could not be started (std::system_error's code): nothing was replaced.
std::string describeStartFailure(int error);

} // namespace kolvex::words
