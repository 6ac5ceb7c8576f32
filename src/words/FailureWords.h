#pragma once

#include "container/Classification.h"
#include "files/FileError.h"
#include "words/SystemReason.h"

#include <functional>
#include <string>

namespace kolvex::words {

// How a path stands in a message, from its bytes: as they are on a terminal; the windows show
// bytes that are not UTF-8 readably.
using ShowPath = std::function<std::string(const std::string& path)>;
std::string pathAsItIs(const std::string& path);

// What a path that names no regular file is, after its name.
inline constexpr const char* kNotFound = "не найден, или это не обычный файл.";

// "Не удалось прочитать файл «path»: нет места на диске." from a failed file operation.
std::string describeFailure(const FileError& failure, const ShowPath& show = pathAsItIs);

// A path that could not be followed, or a file there that cannot be read (found.error set): the
// system's reason.
std::string describeUnclassified(const std::string& path, const Classification& found,
                                 const ShowPath& show = pathAsItIs);

// The message for a sealing or opening that failed: what failed, a file it left beside the path,
// and what the file holds now.
std::string describeOperationFailure(const FileError& failure, const ShowPath& show = pathAsItIs);

// A folder whose files were to be worked on could not be read.
std::string describeUnreadableFolder(const std::string& path, int error);

// The viewer could not start reading the file on a thread of its own.
std::string describeViewNotStarted();

// The file dialog could not list a folder (error: the system's errno).
std::string describeFolderNotListed(const std::string& path, int error,
                                    const ShowPath& show = pathAsItIs);

// The folder the file dialog showed is gone; it shows the nearest one that exists.
std::string describeFolderGone(const std::string& gone, const std::string& shown,
                               const ShowPath& show = pathAsItIs);

// The work's threads could not be started (std::system_error's code): nothing was replaced.
std::string describeStartFailure(int error);

} // namespace kolvex::words
