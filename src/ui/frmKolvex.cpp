/*
 * Runs the window around one piece of state, the text of txtFile. Typing, browsing and dropping
 * all end in a change of that text, and its signal makes txtFile_Change() look at the disk and
 * enable what fits the file. Encoding and decoding both go through runOperation(), which blocks
 * the window while the file is worked on, looks at the file again and only then reports. An
 * Outcome or a FileError becomes an optional Report, where an empty one means there is nothing to
 * tell.
 */
#include "ui/frmKolvex.h"

#include "container/SealedFormat.h"
#include "runtime/Clock.h"
#include "runtime/FileError.h"
#include "runtime/Wipe.h"
#include "ui/BusyPointer.h"
#include "ui/Centring.h"
#include "ui/FailureText.h"
#include "ui/FileDialog.h"
#include "ui/Fonts.h"
#include "ui/Form1.h"
#include "ui/MessageBox.h"
#include "ui/Twips.h"
#include "ui/frmView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <system_error>

using kolvex::Outcome;
using kolvex::ui::msSansSerif;
using kolvex::ui::twipsRect;

namespace {

const QString kTitle = QStringLiteral("Norvane(R) Kolvex");

template <typename Control>
Control* place(QWidget* window, const char* name, const QRect& geometry, qreal points) {
    auto* control = new Control(window);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    control->setFont(msSansSerif(points));
    return control;
}

QPushButton* button(QWidget* window, const char* name, const QString& caption,
                    const QRect& geometry) {
    auto* control = place<QPushButton>(window, name, geometry, 8.25);
    control->setText(caption);
    return control;
}

QLabel* label(QWidget* window, const char* name, const QString& caption, const QRect& geometry) {
    auto* control = place<QLabel>(window, name, geometry, 8.25);
    control->setText(caption);
    return control;
}

QLineEdit* passwordBox(QWidget* window, const char* name, const QRect& geometry) {
    auto* control = place<QLineEdit>(window, name, geometry, 12);
    control->setEchoMode(QLineEdit::Password);
    // This style property takes a character code; 42 is the asterisk.
    control->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    return control;
}

// The pixmap is drawn unscaled from the top left corner, so what exceeds the geometry is cut off
// at the right and bottom.
QLabel* picture(QWidget* window, const char* name, const QString& resource, const QRect& geometry) {
    auto* control = new QLabel(window);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    control->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    control->setLineWidth(1);
    control->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    control->setPixmap(QPixmap(resource));
    return control;
}

struct Report {
    QString text;
    QString title;
};

// The appended sentence starts with its own space, so the text passed in has to be a finished
// sentence.
QString unchanged(const QString& text) {
    return text + QStringLiteral(" Файл не изменён.");
}

// Only Done is meant to give no report. A new Outcome needs its own case: without one it would
// drop out of the switch and pass in silence, as Done does.
std::optional<Report> reportOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done:
        return std::nullopt;
    // The file has been replaced here, so unchanged() must not be applied.
    case Outcome::DoneNotDurable:
        return Report{QStringLiteral("Файл заменён, но система не подтвердила, что изменения уже "
                                     "сохранены на диске."),
                      kTitle};
    case Outcome::WrongPassword:
        return Report{QStringLiteral("Извините, пароль не правильный!"), QString()};
    case Outcome::Damaged:
        return Report{unchanged(QStringLiteral("Файл повреждён: после заголовка в нём не "
                                               "закодированный текст, декодировать его нельзя.")),
                      kTitle};
    case Outcome::PasswordNotEncodable:
        return Report{unchanged(QStringLiteral(
                          "В пароле есть недопустимый символ. В пароле можно использовать русские "
                          "и латинские буквы, цифры и обычные знаки (пробел, знаки препинания, "
                          "скобки, математические знаки).")),
                      kTitle};
    case Outcome::NotWritable:
        return Report{unchanged(QStringLiteral(
                          "Файл или папка, в которой он находится, доступны только для чтения.")),
                      kTitle};
    case Outcome::HardLinked:
        return Report{unchanged(QStringLiteral("У файла есть другие имена (жёсткие ссылки): под "
                                               "ними осталось бы прежнее содержимое.")),
                      kTitle};
    case Outcome::NoSpace:
        return Report{unchanged(QStringLiteral("Недостаточно свободного места на диске для нового "
                                               "содержимого файла.")),
                      kTitle};
    }
    return std::nullopt;
}

// The first local file among the dropped items.
std::optional<QString> droppedPath(const QMimeData* data) {
    if (!data) {
        return std::nullopt;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            // Gives the plain path without the URL's scheme and escapes, so a space written as %20
            // is a space again. A folder is a local file too and passes; txtFile_Change() then
            // keeps encoding, decoding and viewing off.
            return url.toLocalFile();
        }
    }
    return std::nullopt;
}

} // namespace

// Builds the controls, connects them, then calls Form_Load(). txtFile_Change() touches buttons,
// password boxes and labels, so its signal may be connected only once they exist; the text given
// to txtFile before that reaches no slot.
frmKolvex::frmKolvex(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmKolvex"));
    setWindowTitle(kTitle);
    setWindowIcon(QIcon(QStringLiteral(":/kolvex/icon.png")));
    setFixedSize(kolvex::ui::twipsSize(9615, 3030));
    setFont(msSansSerif(8.25, true));
    setAcceptDrops(true);

    cmdBrowse =
        button(this, "cmdBrowse", QStringLiteral("&Обзор..."), twipsRect(2280, 840, 1080, 400));
    txtFile = place<QLineEdit>(this, "txtFile", twipsRect(2280, 360, 5055, 285), 8.25);
    txtFile->setText(QStringLiteral("txtFile"));
    // A drop anywhere on the window replaces the path; the box would insert it as text instead.
    txtFile->setAcceptDrops(false);
    cmdEncrypt =
        button(this, "cmdEncrypt", QStringLiteral("&Кодировать"), twipsRect(4680, 840, 1200, 400));
    cmdEncrypt->setEnabled(false);
    cmdDecrypt = button(this, "cmdDecrypt", QStringLiteral("&Декодировать"),
                        twipsRect(6000, 840, 1335, 400));
    cmdDecrypt->setEnabled(false);
    cmdView = button(this, "cmdView", QStringLiteral("&Просмотр"), twipsRect(3480, 840, 1080, 400));
    lblFile = label(this, "lblFile", QStringLiteral("Файл:"), twipsRect(2280, 120, 1755, 195));
    txtPassword1 = passwordBox(this, "txtPassword1", twipsRect(2280, 1800, 5055, 285));
    txtPassword2 = passwordBox(this, "txtPassword2", twipsRect(2280, 2520, 5055, 285));
    lblPassword1 =
        label(this, "lblPassword1", QStringLiteral("Пароль:"), twipsRect(2280, 1440, 2415, 255));
    lblPassword2 = label(this, "lblPassword2", QStringLiteral("Подтверждение пароля:"),
                         twipsRect(2280, 2280, 2535, 255));
    Picture1 = picture(this, "Picture1", QStringLiteral(":/kolvex/picture1.png"),
                       twipsRect(7440, 120, 2175, 2895));
    Picture2 = picture(this, "Picture2", QStringLiteral(":/kolvex/picture2.png"),
                       twipsRect(0, 120, 2175, 2895));

    // Each call places its second control right after its first, so the chain is built from the
    // front: browse, path, encode, decode, view, password, confirmation.
    setTabOrder(cmdBrowse, txtFile);
    setTabOrder(txtFile, cmdEncrypt);
    setTabOrder(cmdEncrypt, cmdDecrypt);
    setTabOrder(cmdDecrypt, cmdView);
    setTabOrder(cmdView, txtPassword1);
    setTabOrder(txtPassword1, txtPassword2);

    connect(txtFile, &QLineEdit::textChanged, this, &frmKolvex::txtFile_Change);
    connect(cmdBrowse, &QPushButton::clicked, this, &frmKolvex::cmdBrowse_Click);
    connect(cmdEncrypt, &QPushButton::clicked, this, &frmKolvex::cmdEncrypt_Click);
    connect(cmdDecrypt, &QPushButton::clicked, this, &frmKolvex::cmdDecrypt_Click);
    connect(cmdView, &QPushButton::clicked, this, &frmKolvex::cmdView_Click);
    // A QLabel has no click signal, so eventFilter() watches the pictures' mouse events.
    Picture1->installEventFilter(this);
    Picture2->installEventFilter(this);

    Form_Load();
}

void frmKolvex::Form_Load() {
    kolvex::ui::centre(*this);
    cmdEncrypt->setEnabled(false);
    cmdDecrypt->setEnabled(false);
    cmdView->setEnabled(false);
    // The box still holds the text set in the constructor, so clearing it is a real change:
    // textChanged fires and txtFile_Change() disables the password boxes and their labels, which
    // no other line does at start. Had the box been empty already, the signal would not fire.
    txtFile->setText(QString());
    cmdBrowse->setFocus();
}

// The name in the bytes the file system uses, read from the box anew at each call. A character 0
// is not removed here; txtFile_Change() looks for it.
std::string frmKolvex::selectedPath() const {
    return QFile::encodeName(txtFile->text()).toStdString();
}

void frmKolvex::txtFile_Change() {
    const std::string path = selectedPath();
    // The overload with an error code returns false instead of throwing for a path that is missing
    // or out of reach. Links are followed, so a link to a regular file counts, while a folder does
    // not.
    std::error_code error;
    // A NUL would end the path early for the system and name another file than the box shows.
    const bool isFile = !path.empty() && path.find('\0') == std::string::npos &&
                        std::filesystem::is_regular_file(path, error);
    if (!isFile) {
        cmdEncrypt->setEnabled(false);
        cmdDecrypt->setEnabled(false);
        cmdView->setEnabled(false);
        lblPassword1->setEnabled(false);
        txtPassword1->setEnabled(false);
        lblPassword2->setEnabled(false);
        txtPassword2->setEnabled(false);
        txtPassword2->clear();
        return;
    }
    // From here exactly one of encoding and decoding is on offer. Say notes.txt has just been
    // encoded: sealed is true, decoding comes on, the confirmation goes off and is emptied, while
    // the first password stays and can decode the file at once. Encoding it again afterwards needs
    // the confirmation typed anew.
    const bool sealed = kolvex::isSealed(path);
    cmdEncrypt->setEnabled(!sealed);
    cmdDecrypt->setEnabled(sealed);
    lblPassword2->setEnabled(!sealed);
    txtPassword2->setEnabled(!sealed);
    if (sealed) {
        txtPassword2->clear();
    }
    lblPassword1->setEnabled(true);
    txtPassword1->setEnabled(true);
    cmdBrowse->setEnabled(true);
    cmdView->setEnabled(true);
}

void frmKolvex::cmdBrowse_Click() {
    if (const std::optional<QString> chosen = kolvex::ui::chooseFile(this, kTitle)) {
        txtFile->setText(*chosen);
    }
}

// The passwords are compared only for encoding: a slip there would seal the file with a password
// the user does not know, while decoding reports a wrong one. Two empty boxes are equal and go on
// to sealFile().
void frmKolvex::cmdEncrypt_Click() {
    if (txtPassword1->text() != txtPassword2->text()) {
        kolvex::ui::showExclamation(this, QStringLiteral("Пароли не совпадают!"), kTitle);
        return;
    }
    runOperation(&frmKolvex::Encrypt);
}

void frmKolvex::cmdDecrypt_Click() {
    runOperation(&frmKolvex::Decrypt);
}

void frmKolvex::cmdView_Click() {
    frmView::showFile(this, txtFile->text());
}

void frmKolvex::Picture1_Click() {
    Form1::open();
}

void frmKolvex::Picture2_Click() {
    Form1::open();
}

Outcome frmKolvex::Encrypt() {
    std::string password = txtPassword1->text().toStdString();
    // Declared after the password, so it is destroyed first, while the string still exists, on
    // return and on an exception alike.
    const kolvex::WipeOnExit wipePassword(password);
    return kolvex::sealFile(selectedPath(), password, kolvex::SystemClock());
}

Outcome frmKolvex::Decrypt() {
    std::string password = txtPassword1->text().toStdString();
    const kolvex::WipeOnExit wipePassword(password);
    return kolvex::openSealedFile(selectedPath(), password);
}

void frmKolvex::runOperation(Outcome (frmKolvex::*operation)()) {
    std::optional<Report> report;
    {
        const kolvex::ui::BusyPointer busy;
        cmdEncrypt->setEnabled(false);
        cmdDecrypt->setEnabled(false);
        cmdView->setEnabled(false);
        cmdBrowse->setEnabled(false);
        // Paints the disabled buttons now. The operation runs on the window's own thread, so a
        // paint left to the event loop would wait until it is over.
        repaint();
        try {
            report = reportOf((this->*operation)());
        } catch (const kolvex::FileError& failure) {
            // The message says that the file is unchanged, so an operation may throw FileError
            // only while that is true.
            report = Report{unchanged(kolvex::ui::describeFailure(failure)), kTitle};
        }
        // Called directly because the operation changes the file but not the path's text, so no
        // signal comes.
        txtFile_Change();
    }
    // Reported with the ordinary pointer back, after the controls show the file's state.
    if (report) {
        kolvex::ui::showExclamation(this, report->text, report->title);
    }
}

// Turns a left button release sent to a picture into its click and consumes it; every other event
// goes on to the base class.
bool frmKolvex::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Picture1) {
            Picture1_Click();
            return true;
        }
        if (watched == Picture2) {
            Picture2_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Qt sends the later drop only if the drag was accepted, so one without a local file is refused
// here.
void frmKolvex::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedPath(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void frmKolvex::dropEvent(QDropEvent* event) {
    if (const std::optional<QString> path = droppedPath(event->mimeData())) {
        txtFile->setText(*path);
        event->acceptProposedAction();
    }
}
