#pragma once

#include "container/Leftovers.h"
#include "files/FileError.h"

#include <QString>
#include <string>

namespace kolvex::ui {

// The system's reason for a failure, in Russian ("нет места на диске").
QString systemReason(int error);

// "Не удалось прочитать файл «path»: нет места на диске." from a failed file operation.
QString describeFailure(const FileError& failure);

// The message for a sealing or opening that failed: what failed, a file it left beside the path,
// and what the file holds now.
QString describeOperationFailure(const FileError& failure);

// What was found beside the file that an interrupted run left: a line for each fate, and the
// names with what became of each, for the message's details; empty when nothing was found.
struct LeftoverText {
    QString summary;
    QString names;
};
LeftoverText describeLeftovers(const std::vector<Leftover>& leftovers);

// The viewer could not start reading the file on a thread of its own.
QString describeViewNotStarted();

// The file dialog could not list a folder (error: the system's errno).
QString describeFolderNotListed(const std::string& path, int error);

// The folder the file dialog showed is gone; it shows the nearest one that exists.
QString describeFolderGone(const std::string& gone, const std::string& shown);

// The program's name, the title of its windows and of their messages.
QString programTitle();

} // namespace kolvex::ui
