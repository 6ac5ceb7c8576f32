#pragma once

#include "container/Leftovers.h"
#include "files/FileError.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kolvex::words {

// How a path stands in a message, from its bytes: as they are on a terminal; the windows show
// bytes that are not UTF-8 readably.
using ShowPath = std::function<std::string(const std::string& path)>;
std::string pathAsItIs(const std::string& path);

// "1 234 567", with no-break spaces, as the Russian locale writes a number.
std::string groupedDigits(std::uint64_t n);

// The system's reason for a failure, in Russian ("нет места на диске"), UTF-8.
std::string systemReason(int error);

// "Не удалось прочитать файл «path»: нет места на диске." from a failed file operation.
std::string describeFailure(const FileError& failure, const ShowPath& show = pathAsItIs);

// The message for a sealing or opening that failed: what failed, a file it left beside the path,
// and what the file holds now.
std::string describeOperationFailure(const FileError& failure, const ShowPath& show = pathAsItIs);

// What was found beside the file that an interrupted run left, and what became of each: a
// paragraph for each, between empty lines; empty when nothing was found.
std::string describeLeftovers(const std::vector<Leftover>& leftovers,
                              const ShowPath& show = pathAsItIs);

// The work's threads could not be started (std::system_error's code): nothing was replaced.
std::string describeStartFailure(int error);

} // namespace kolvex::words
