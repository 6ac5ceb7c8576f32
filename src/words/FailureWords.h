#pragma once

#include "container/Leftovers.h"
#include "runtime/FileError.h"

#include <string>
#include <vector>

namespace kolvex::words {

// The system's reason for a failure, in Russian ("нет места на диске"), UTF-8.
std::string systemReason(int error);

// "Не удалось прочитать файл «path»: нет места на диске." from a failed file operation; the path
// stands as its bytes.
std::string describeFailure(const FileError& failure);

// The message for a sealing or opening that failed: what failed, a file it left beside the path,
// and what the file holds now.
std::string describeOperationFailure(const FileError& failure);

// What was found beside the file that an interrupted run left, and what became of each: a
// paragraph for each, between empty lines; empty when nothing was found.
std::string describeLeftovers(const std::vector<Leftover>& leftovers);

// The work's threads could not be started (std::system_error's code): nothing was replaced.
std::string describeStartFailure(int error);

} // namespace kolvex::words
