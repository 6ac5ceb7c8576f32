#include "ui/FailureText.h"

#include "ui/PathText.h"
#include "words/FailureWords.h"
#include "words/LeftoverWords.h"
#include "words/OutcomeWords.h"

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
    return QString::fromStdString(words::describeViewNotStarted());
}

QString describeFolderNotListed(const std::string& path, int error) {
    return QString::fromStdString(words::describeFolderNotListed(path, error, shownPathText));
}

QString describeFolderGone(const std::string& gone, const std::string& shown) {
    return QString::fromStdString(words::describeFolderGone(gone, shown, shownPathText));
}

QString programTitle() {
    return QString::fromUtf8(words::kTitle);
}

} // namespace kolvex::ui
