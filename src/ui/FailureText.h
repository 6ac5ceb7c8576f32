#pragma once

#include "runtime/FileError.h"

#include <QString>

namespace kolvex::ui {

// The system's reason for a failure, in Russian ("нет места на диске").
QString systemReason(int error);

// "Не удалось записать файл «path»: нет места на диске." from a failed file operation.
QString describeFailure(const FileError& failure);

} // namespace kolvex::ui
