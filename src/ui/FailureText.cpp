#include "ui/FailureText.h"

#include "ui/PathText.h"
#include "words/FailureWords.h"
#include "words/LeftoverWords.h"

#include <cerrno>

namespace kolvex::ui {

QString systemReason(int error) {
    return QString::fromStdString(words::systemReason(error));
}

QString describeFailure(const FileError& failure) {
    return QString::fromStdString(words::describeFailure(failure, shownPathText));
}

QString describeOperationFailure(const FileError& failure) {
    return QString::fromStdString(words::describeOperationFailure(failure, shownPathText));
}

LeftoverText describeLeftovers(const std::vector<Leftover>& leftovers) {
    const words::LeftoverNotice notice = words::describeLeftovers(leftovers, shownPathText);
    return {QString::fromStdString(notice.summary), QString::fromStdString(notice.names)};
}

QString describeViewNotStarted() {
    return QStringLiteral("Не удалось открыть просмотр: %1.").arg(systemReason(EAGAIN));
}

QString describeFolderNotListed(const std::string& path, int error) {
    return QStringLiteral("Не удалось открыть папку «%1»: %2.")
        .arg(shownPath(path), systemReason(error));
}

QString describeFolderGone(const std::string& gone, const std::string& shown) {
    return QStringLiteral("Папки «%1» больше нет. Показана ближайшая папка, которая есть: «%2».")
        .arg(shownPath(gone), shownPath(shown));
}

} // namespace kolvex::ui
