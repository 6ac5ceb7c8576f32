#include "ui/FailureText.h"

#include <QFile>
#include <cerrno>
#include <cstring>

namespace kolvex::ui {
namespace {

QString stepText(FileError::Step step) {
    switch (step) {
    case FileError::Step::Open:
        return QStringLiteral("открыть");
    case FileError::Step::Read:
        return QStringLiteral("прочитать");
    case FileError::Step::Write:
    case FileError::Step::Flush:
    case FileError::Step::Close:
        return QStringLiteral("записать");
    case FileError::Step::Sync:
        return QStringLiteral("сохранить на диск");
    case FileError::Step::Rename:
    case FileError::Step::Link:
        return QStringLiteral("заменить");
    case FileError::Step::Remove:
        return QStringLiteral("удалить временную копию");
    case FileError::Step::Status:
        return QStringLiteral("проверить");
    }
    return QStringLiteral("обработать");
}

} // namespace

QString systemReason(int error) {
    switch (error) {
    case ENOENT:
        return QStringLiteral("файл или папка не найдены");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет доступа");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("нет места на диске");
    case EROFS:
        return QStringLiteral("диск доступен только для чтения");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    case ENOTDIR:
        return QStringLiteral("часть пути не является папкой");
    case EINVAL:
        return QStringLiteral("это не обычный файл");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("файл занят");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case ELOOP:
        return QStringLiteral("слишком много символических ссылок");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case ENOMEM:
        return QStringLiteral("недостаточно памяти");
    case EFBIG:
        return QStringLiteral("файл слишком велик");
    default: {
        // No Russian wording: the system's own text, never another cause.
        char reason[256];
        return QString::fromLocal8Bit(strerror_r(error, reason, sizeof reason));
    }
    }
}

QString describeFailure(const FileError& failure) {
    return QStringLiteral("Не удалось %1 файл «%2»: %3.")
        .arg(stepText(failure.step()), QFile::decodeName(failure.path().c_str()),
             systemReason(failure.error()));
}

} // namespace kolvex::ui
