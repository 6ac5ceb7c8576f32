/*
 * Reads a whole file, turns it into text for display and shows it in a modal window of fixed size.
 * All reading is over before the window is built, so a failed read ends in a message box with no
 * viewer made. The string is then moved from the reader into the constructor and on to the text
 * view.
 */
#include "ui/FileViewer.h"

#include "runtime/FileError.h"
#include "runtime/InputFile.h"
#include "ui/BusyPointer.h"
#include "ui/Centring.h"
#include "ui/FailureText.h"
#include "ui/MessageBox.h"
#include "ui/TextView.h"
#include "ui/Twips.h"
#include "ui/ViewText.h"
#include "ui/ViewerKeys.h"
#include "ui/X11Hints.h"

#include <QApplication>
#include <QFile>
#include <QVBoxLayout>
#include <cerrno>
#include <new>

namespace kolvex::ui {
namespace {

// Running out of memory in the reading or the conversion leaves here as a FileError with ENOMEM,
// so showFile's one handler reports it like any other failed read.
std::string readViewText(const QString& path) {
    const std::string nativePath = QFile::encodeName(path).toStdString();
    try {
        std::string text = kolvex::readWholeFile(nativePath);
        makeViewText(text);
        return text;
    } catch (const std::bad_alloc&) {
        // A file larger than the memory left is a failure to read it, not the program's end.
        throw kolvex::FileError(kolvex::FileError::Step::Read, nativePath, ENOMEM);
    }
}

} // namespace

void FileViewer::showFile(QWidget* caller, const QString& path) {
    std::string text;
    try {
        // Lives only in this block, so it is gone before the message box or the viewer opens, also
        // when the reading throws.
        const BusyPointer busy;
        text = readViewText(path);
    } catch (const kolvex::FileError& failure) {
        showExclamation(caller, describeFailure(failure), QStringLiteral("Norvane(R) Kolvex"));
        return;
    }
    FileViewer viewer(caller, path, std::move(text));
    viewer.exec();
}

FileViewer::FileViewer(QWidget* caller, const QString& path, std::string viewText)
    : QDialog(caller, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      textView_(new TextView(this)) {
    setObjectName(QStringLiteral("frmView"));
    // A title shows "[*]" only when doubled; a path holding it must still read exactly.
    QString shownPath = path;
    // The path "/a[*].txt" goes in as "/a[*][*].txt"; a single "[*]" is Qt's placeholder for the
    // modified mark and would vanish from the title.
    shownPath.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(QStringLiteral("Norvane(R) Kolvex - ") + shownPath);
    setWindowIcon(caller ? caller->window()->windowIcon() : QApplication::windowIcon());
    setFixedSize(twipsSize(7230, 3735));
    skipTaskBar(*this);

    textView_->setObjectName(QStringLiteral("rtfView"));
    addStartAndEndKeys(*textView_);
    textView_->setContent(std::move(viewText));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(textView_);
}

void FileViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    centreByFrame(*this);
}

} // namespace kolvex::ui
