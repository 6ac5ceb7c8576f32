/*
 * Loads a file whole, makes its bytes showable and displays them in a modal dialog. The text is
 * read before the viewer exists and is then moved on through the constructor to the TextView; a
 * failed read ends in a message box and no viewer.
 */
#include "ui/frmView.h"

#include "runtime/FileError.h"
#include "runtime/InputFile.h"
#include "ui/BusyPointer.h"
#include "ui/Centring.h"
#include "ui/FailureText.h"
#include "ui/MessageBox.h"
#include "ui/TextView.h"
#include "ui/Twips.h"
#include "ui/ViewText.h"

#include <QApplication>
#include <QFile>
#include <QVBoxLayout>
#include <cerrno>
#include <new>

namespace {

std::string readViewText(const QString& path) {
    const std::string nativePath = QFile::encodeName(path).toStdString();
    try {
        std::string text = kolvex::readWholeFile(nativePath);
        kolvex::ui::makeViewText(text);
        return text;
    } catch (const std::bad_alloc&) {
        // A file larger than the memory left is a failure to read it, not the program's end.
        throw kolvex::FileError(kolvex::FileError::Step::Read, nativePath, ENOMEM);
    }
}

} // namespace

void frmView::showFile(QWidget* caller, const QString& path) {
    std::string text;
    try {
        // Ends with the try block, also when the read throws, so the message box and the viewer
        // come up after the busy state is over.
        const kolvex::ui::BusyPointer busy;
        text = readViewText(path);
    } catch (const kolvex::FileError& failure) {
        kolvex::ui::showExclamation(caller, kolvex::ui::describeFailure(failure),
                                    QStringLiteral("Norvane(R) Kolvex"));
        return;
    }
    frmView viewer(caller, path, std::move(text));
    // Runs its own event loop until the dialog is closed, so the viewer can live on the stack.
    viewer.exec();
}

frmView::frmView(QWidget* caller, const QString& path, std::string viewText)
    : QDialog(caller, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      rtfView(new kolvex::ui::TextView(this)) {
    setObjectName(QStringLiteral("frmView"));
    // A title shows "[*]" only when doubled; a path holding it must still read exactly.
    QString shownPath = path;
    // For example, a[*]b is set as a[*][*]b and appears as a[*]b.
    shownPath.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(QStringLiteral("Norvane(R) Kolvex - ") + shownPath);
    // Without a caller the application's own icon serves.
    setWindowIcon(caller ? caller->window()->windowIcon() : QApplication::windowIcon());
    setFixedSize(kolvex::ui::twipsSize(7230, 3735));

    rtfView->setObjectName(QStringLiteral("rtfView"));
    rtfView->setContent(std::move(viewText));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rtfView);
}

void frmView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    kolvex::ui::centre(*this);
}
