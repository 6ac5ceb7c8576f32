#include "ui/FailureText.h"

#include "ui/PathText.h"
#include "words/FailureWords.h"

#include <cerrno>
#include <cstring>

namespace kolvex::ui {
namespace {

using Step = FileError::Step;

// What failed, with %1 for the file's path.
QString stepText(Step step) {
    switch (step) {
    case Step::Resolve:
        return QStringLiteral("Не удалось найти файл «%1» по указанному пути");
    case Step::Open:
        return QStringLiteral("Не удалось открыть файл «%1»");
    case Step::Status:
        return QStringLiteral("Не удалось проверить файл «%1» или папку, в которой он находится");
    case Step::Lock:
        return QStringLiteral("Не удалось заблокировать файл «%1» на время работы");
    case Step::Read:
        return QStringLiteral("Не удалось прочитать файл «%1»");
    case Step::Create:
        return QStringLiteral("Не удалось создать новый файл рядом с файлом «%1»");
    case Step::Write:
        return QStringLiteral("Не удалось записать новое содержимое файла «%1»");
    case Step::Sync:
        return QStringLiteral("Не удалось сохранить на диск новое содержимое файла «%1»");
    case Step::Close:
        return QStringLiteral("Не удалось сохранить новое содержимое файла «%1» при закрытии");
    case Step::Owner:
        return QStringLiteral("Не удалось передать новому файлу владельца и группу файла «%1»");
    case Step::Attributes:
        return QStringLiteral("Не удалось передать новому файлу расширенные атрибуты файла «%1»");
    case Step::Link:
        return QStringLiteral("Не удалось дать имя новому файлу рядом с файлом «%1»");
    case Step::Rename:
        return QStringLiteral("Не удалось заменить файл «%1» новым");
    case Step::Remove:
        return QStringLiteral("Не удалось удалить новый файл, записанный рядом с файлом «%1»");
    case Step::RemoveFormer:
        return QStringLiteral("Файл «%1» заменён, но не удалось удалить его прежнее содержимое");
    case Step::Restore:
        return QStringLiteral("Файл «%1» изменила другая программа, пока Kolvex работал с ним, и "
                              "вернуть её версию на место не удалось");
    }
    return QStringLiteral("Не удалось обработать файл «%1»");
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
    case ESTALE:
        return QStringLiteral("файл изменён другой программой, пока его читали");
    default: {
        // No Russian wording: the system's own text, never another cause.
        char reason[256];
        return QString::fromLocal8Bit(strerror_r(error, reason, sizeof reason));
    }
    }
}

QString describeFailure(const FileError& failure) {
    return QStringLiteral("%1: %2.").arg(stepText(failure.step()).arg(shownPath(failure.path())),
                                         systemReason(failure.error()));
}

QString describeOperationFailure(const FileError& failure) {
    QString text = describeFailure(failure);
    if (failure.step() == Step::RemoveFormer) {
        return text + QStringLiteral(" Оно осталось в файле «%1»: удалите его.")
                          .arg(shownPath(failure.leftBehind()));
    }
    if (failure.step() == Step::Restore) {
        return text + QStringLiteral(" Сейчас в файле его новое содержимое, а версия другой "
                                     "программы сохранена в файле «%1».")
                          .arg(shownPath(failure.leftBehind()));
    }
    if (failure.step() == Step::Remove) {
        text += QStringLiteral(" Он остался под именем «%1»: удалите его.")
                    .arg(shownPath(failure.leftBehind()));
    } else if (!failure.leftBehind().empty()) {
        text += QStringLiteral(" Новый файл удалить не удалось: он остался под именем «%1», "
                               "удалите его.")
                    .arg(shownPath(failure.leftBehind()));
    }
    return text + QStringLiteral(" Файл не изменён.");
}

QString describeLeftovers(const std::vector<Leftover>& leftovers) {
    return QString::fromStdString(words::describeLeftovers(leftovers));
}

} // namespace kolvex::ui
