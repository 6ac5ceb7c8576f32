/*
 * Drives the application's main window through its widgets and checks three things afterwards:
 * which controls are enabled, which messages appeared and what the files hold. QtTest calls init()
 * and cleanup() around each test, so each starts with its own temporary folder, window and empty
 * message list. A typical flow is select() a path, typePasswords(), click() a button, then compare
 * state(), messages and bytes(). Answers about a path come asynchronously, so those helpers wait
 * in settle() first. Dialogs and running work are reached by timers that must be started before
 * the click, because the click returns only after them.
 */
#include "container/Sealing.h"
#include "runtime/Clock.h"
#include "support/ShownMessage.h"
#include "support/SlowFolder.h"
#include "support/SparseFile.h"
#include "support/Unprivileged.h"
#include "ui/AboutWindow.h"
#include "ui/BackgroundWork.h"
#include "ui/FileDialog.h"
#include "ui/FileQuery.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/PathText.h"
#include "ui/viewer/FileViewer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

using kolvex::FileAction;
using kolvex::test::ShownMessage;
using kolvex::ui::AboutWindow;
using kolvex::ui::FileQuery;
using kolvex::ui::FileViewer;
using kolvex::ui::MainWindow;

namespace {

// Title of the window, of the file dialog and of the message boxes, with one exception: the wrong
// password message is expected with an empty title, see wrongPassword().
const QString kTitle = QStringLiteral("Norvane(R) Kolvex");
const QString kMismatch = QStringLiteral("Пароли не совпадают!");
const QString kWrongPassword = QStringLiteral("Извините, пароль не правильный!");

// The controls that the classification enables, as one line: "+" enabled, "-" disabled.
const QString kNoFile = QStringLiteral("encrypt- decrypt- view- browse+ password1- password2-");
// Sealing asks for the password twice, so a plain file enables both boxes.
const QString kPlainFile = QStringLiteral("encrypt+ decrypt- view+ browse+ password1+ password2+");
// Opening needs the password once. The second box is disabled here, and classification() checks
// that it is emptied as well.
const QString kSealedFile = QStringLiteral("encrypt- decrypt+ view+ browse+ password1+ password2-");

using kolvex::test::Unprivileged;

// Whether the path may be accessed in the given mode by the user that Unprivileged gives.
bool unprivilegedMay(const QString& path, int mode) {
    // Has to live until the return value is computed: the other user applies just as long as this
    // object is in scope.
    const Unprivileged nobody;
    // AT_EACCESS makes the check use the effective user and group; without it the real ones would
    // be asked and the change of user could go unnoticed.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

// Every byte value from 0 to 255, three times over, 768 bytes in all. A round trip through sealing
// then covers null bytes, line ends and bytes above 127, and the first 16 bytes are simply 0 to
// 15.
QByteArray allBytes() {
    QByteArray bytes;
    for (int round = 0; round < 3; ++round) {
        for (int code = 0; code < 256; ++code) {
            bytes.append(static_cast<char>(code));
        }
    }
    // The value 255 is reached because the loop counts in int; a char counter would wrap before
    // its end.
    return bytes;
}

} // namespace

// The private slots are the test functions QtTest finds and runs. Controls are looked up by object
// name and FileQuery objects likewise, so renaming one in the window breaks the tests at run time,
// not when compiling.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init() before and cleanup() after each test function, and for a test with a
    // data table around every row, so that no row sees the files or the window of another.
    void init();
    void cleanup();

    // A slot whose name ends in _data is not a test itself: it fills the table for the slot of the
    // same name without that ending, which then runs once per row.
    void startUp();
    void classification_data();
    void classification();
    void unreadableFileIsNeitherPlainNorSealed();
    void typingClassifiesEveryPrefix();
    void sealThenOpen();
    void mismatchingPasswords_data();
    void mismatchingPasswords();
    void unusablePasswordsRefusedForSealingOnly_data();
    void unusablePasswordsRefusedForSealingOnly();
    void wrongPassword();
    void refusals();
    void theFileChangedSinceItWasShown();
    void failingSealKeepsFile();
    void leftoversOfAnInterruptedRunAreToldOf();
    void manyLeftoversAreSummedUp();
    void browse_data();
    void browse();
    void browseDialogAcceptsNewName();
    void drop();
    void viewerAndAboutWindow();
    void enterInAPasswordBox();
    void startedWithAFileTheFirstKeystrokeIsThePassword_data();
    void startedWithAFileTheFirstKeystrokeIsThePassword();
    void startedForAnAction_data();
    void startedForAnAction();
    void cancellingASealLeavesTheFileAsItWas();
    void closingDuringTheWorkCancelsItAndThenCloses();
    void namesThatAreNotUtf8_data();
    void namesThatAreNotUtf8();
    void aFileSystemThatDoesNotAnswerNeverHoldsTheWindow();
    void closingWhileTheWorkIsStuck();

private:
    // Gives a null pointer when the window has no child of that type and name. Helpers such as
    // select() use the result without a check, so a new control has to carry the expected object
    // name.
    template <typename Control> Control* control(const char* name) const {
        return window->findChild<Control*>(QString::fromLatin1(name));
    }
    QString state() const;
    QString file(const QString& name, const QByteArray& content) const;
    QByteArray bytes(const QString& path) const;
    void select(const QString& path);
    void settle() const;
    void typePasswords(const QString& first, const QString& second);
    void click(const char* name);
    QString sealThroughWindow(const QString& name, const QByteArray& content,
                              const QString& password);
    QString largeSparseFile(const QString& name) const;
    // The actions given to these helpers run later, inside the event loop of the click that starts
    // the work. Whatever they capture by reference must therefore outlive that click.
    void whenProgressShows(const std::function<void(QProgressDialog&)>& act);
    void whenBusy(const std::function<void()>& act);
    void when(const std::function<bool()>& condition, const std::function<void()>& act);

    // Made anew by init(); file() puts its files here, and cleanup() removes it with all that is
    // in it.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<MainWindow> window;
    // In the order the messages were shown. The flags below are added together with them, so index
    // n in one belongs to index n in the other as long as a test clears both.
    std::vector<ShownMessage> messages;
    // Whether the busy pointer was still on when each message was shown.
    std::vector<bool> busyAtMessage;
};

// The message sink is set before the window is made, so that a message shown as early as its
// construction would be recorded too. When a check in here fails, QtTest does not run the test
// function.
void MainWindowTest::init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    messages.clear();
    busyAtMessage.clear();
    // The sink holds this object and writes to its two lists, which is why cleanup() takes it out
    // again.
    kolvex::ui::setMessageSink([this](const QMessageBox& box) {
        messages.emplace_back(box);
        // Sampled now, while the message is being shown: by the time a test can look, the pointer
        // has been restored and the order of the two could not be told any more.
        busyAtMessage.push_back(QApplication::overrideCursor() != nullptr);
    });
    window = std::make_unique<MainWindow>();
    window->show();
    // Mouse and key events are sent to the widgets from here on, so the window has to be on the
    // screen first.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

// The order matters: the window goes first, while the sink and the folder still exist, and the
// folder last, since its path is needed to give it back its permissions.
void MainWindowTest::cleanup() {
    window.reset();
    kolvex::ui::setMessageSink({});
    // Also drops the lambda that browse() installs, which refers to local variables of that test.
    kolvex::ui::setFileDialogAnswerer({});
    // Folders made read-only by a test are opened again so that they can be removed.
    ::chmod(QFile::encodeName(folder->path()).constData(), 0700);
    folder.reset();
    // Looked at after the window is gone: an override pointer still set now was never taken off,
    // and fails the test that left it.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// The controls' state once the answer about the path has come.
QString MainWindowTest::state() const {
    // A timeout in settle() records a failure but returns just from settle(), so the line below is
    // still built from whatever the controls show.
    settle();
    // isEnabled() is also false for a widget whose parent is disabled. Being blocked by a modal
    // dialog does not count, which is why password boxes can still read "+" while the progress
    // dialog is up.
    const auto on = [](const QWidget* widget) { return widget->isEnabled() ? "+" : "-"; };
    auto* password1 = control<QLineEdit>("txtPassword1");
    auto* password2 = control<QLineEdit>("txtPassword2");
    // Compared as text with kNoFile, kPlainFile and kSealedFile, so wording, order and spaces must
    // match them exactly. The single line makes a failure show all six controls at once.
    QString line = QStringLiteral("encrypt%1 decrypt%2 view%3 browse%4 password1%5 password2%6")
                       .arg(on(control<QPushButton>("cmdEncrypt")))
                       .arg(on(control<QPushButton>("cmdDecrypt")))
                       .arg(on(control<QPushButton>("cmdView")))
                       .arg(on(control<QPushButton>("cmdBrowse")))
                       .arg(on(password1))
                       .arg(on(password2));
    // Each label follows its box.
    if (control<QLabel>("lblPassword1")->isEnabled() != password1->isEnabled() ||
        control<QLabel>("lblPassword2")->isEnabled() != password2->isEnabled()) {
        // Added only on a deviation: the line then equals none of the expected constants, and the
        // failure output names the reason.
        line += QStringLiteral(" labels differ");
    }
    if (!control<QLineEdit>("txtFile")->isEnabled()) {
        // The path box is expected to be enabled in every state, so it is mentioned only when it
        // is not.
        line += QStringLiteral(" path box disabled");
    }
    return line;
}

// Creates the file in the test folder, or replaces its content, and returns the full path. The
// name may contain a subfolder, which must exist already. The data is flushed when the QFile is
// destroyed on return.
QString MainWindowTest::file(const QString& name, const QByteArray& content) const {
    QString path = folder->filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size()) {
        // Ends the whole run. QVERIFY returns without a value and so cannot be used in a function
        // that gives one, and a test without its file would prove nothing.
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

// Reads the whole file into memory, which suits the small files here; the 6 GiB ones are compared
// through FileIdentity instead.
QByteArray MainWindowTest::bytes(const QString& path) const {
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(path));
    }
    return in.readAll();
}

// QLineEdit reports a change only when the text differs. To have the window look at the same path
// again, a test must first select something else, such as an empty path or the folder.
void MainWindowTest::select(const QString& path) {
    control<QLineEdit>("txtFile")->setText(path);
    settle();
}

// Waits for the answer about the path, which comes from another thread.
void MainWindowTest::settle() const {
    // Belongs to the window of the fixture; a second window made by a test has its own and must be
    // waited for separately.
    auto* classification = window->findChild<FileQuery*>(QStringLiteral("classification"));
    QVERIFY(classification);
    // The macro runs the event loop between its looks, which is what lets the answer from the
    // other thread be delivered. Ten seconds is the limit, not the usual wait.
    QTRY_VERIFY_WITH_TIMEOUT(!classification->pending(), 10000);
}

// Sets the texts directly, as pasting would: this works on a disabled box too and allows
// characters that no key gives, which the tests for refused passwords need.
void MainWindowTest::typePasswords(const QString& first, const QString& second) {
    control<QLineEdit>("txtPassword1")->setText(first);
    control<QLineEdit>("txtPassword2")->setText(second);
}

// Returns only when the button's whole action has ended, including a modal dialog or the
// background work. Anything that has to happen in between must be set up with a timer beforehand.
void MainWindowTest::click(const char* name) {
    QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton);
    // A test may have closed the window during the click; there is then no answer about the path
    // left to wait for.
    if (window->isVisible()) {
        settle();
    }
}

// A file of that content, sealed with the password through the window; the window is left on it.
QString MainWindowTest::sealThroughWindow(const QString& name, const QByteArray& content,
                                          const QString& password) {
    // The list of messages has to be empty on entry, since any message in it, even an earlier one,
    // counts below as a failed sealing.
    QString path = file(name, content);
    select(path);
    typePasswords(password, password);
    click("cmdEncrypt");
    if (!messages.empty() || !bytes(path).startsWith("[Kolvex]")) {
        qFatal("sealing %s failed", qPrintable(path));
    }
    return path;
}

// Pins down the window as it is before any input: its frame, every control's place, caption and
// font, the first focus and the tab order. A change of the layout needs the same change in the
// table here.
void MainWindowTest::startUp() {
    QCOMPARE(window->windowTitle(), kTitle);
    QCOMPARE(window->size(), QSize(641, 202));
    // Equal minimum and maximum sizes are what makes the window impossible to resize.
    QCOMPARE(window->minimumSize(), window->maximumSize());
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!window->windowIcon().isNull());
    // The window's own font is bold while those of its controls, checked further down, are not; a
    // control that merely inherited its font would fail there.
    QVERIFY(window->font().bold());

    // Centred before it is first shown, when its frame is not known yet.
    const MainWindow unshown;
    const QRect screen = unshown.screen()->geometry();
    // With no frame known, frameGeometry() equals the plain geometry. On a screen of 1920 by 1080
    // at the origin the corner is at (1920 - 641) / 2 = 639 and (1080 - 202) / 2 = 439, halves
    // dropped as in the integer division.
    QCOMPARE(unshown.frameGeometry(), QRect(screen.x() + (screen.width() - 641) / 2,
                                            screen.y() + (screen.height() - 202) / 2, 641, 202));

    QCOMPARE(control<QLineEdit>("txtFile")->text(), QString());
    QCOMPARE(state(), kNoFile);
    QCOMPARE(window->focusWidget(), control<QPushButton>("cmdBrowse"));
    QVERIFY(messages.empty());

    // Twips at 15 to the pixel, rounded to the nearest pixel.
    struct Placed {
        const char* name;
        QString caption;
        QRect geometry;
        qreal points;
    };
    // Zero points mark the two pictures, whose font is not looked at. An empty caption means that
    // the text of a label is not compared; for a button it always is.
    const Placed table[] = {
        {"cmdBrowse", QStringLiteral("&Обзор..."), {152, 56, 72, 27}, 8.25},
        {"txtFile", QString(), {152, 24, 337, 19}, 8.25},
        {"cmdEncrypt", QStringLiteral("&Кодировать"), {312, 56, 80, 27}, 8.25},
        {"cmdDecrypt", QStringLiteral("&Декодировать"), {400, 56, 89, 27}, 8.25},
        {"cmdView", QStringLiteral("&Просмотр"), {232, 56, 72, 27}, 8.25},
        {"lblFile", QStringLiteral("Файл:"), {152, 8, 117, 13}, 8.25},
        {"txtPassword1", QString(), {152, 120, 337, 19}, 12},
        {"txtPassword2", QString(), {152, 168, 337, 19}, 12},
        {"lblPassword1", QStringLiteral("Пароль:"), {152, 96, 161, 17}, 8.25},
        {"lblPassword2", QStringLiteral("Подтверждение пароля:"), {152, 152, 169, 17}, 8.25},
        {"Picture1", QString(), {496, 8, 145, 193}, 0},
        {"Picture2", QString(), {0, 8, 145, 193}, 0},
    };
    for (const Placed& expected : table) {
        // Asked for as plain QWidget, so that one loop serves buttons, boxes and labels; the casts
        // below pick the checks that fit the kind.
        const auto* widget = control<QWidget>(expected.name);
        QVERIFY2(widget, expected.name);
        QCOMPARE(widget->geometry(), expected.geometry);
        if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            QCOMPARE(button->text(), expected.caption);
        } else if (const auto* label = qobject_cast<const QLabel*>(widget);
                   label && !expected.caption.isEmpty()) {
            QCOMPARE(label->text(), expected.caption);
        }
        if (expected.points > 0) {
            QCOMPARE(widget->font().family(), QStringLiteral("MS Sans Serif"));
            QCOMPARE(widget->font().pointSizeF(), expected.points);
            QVERIFY(!widget->font().bold());
        }
    }
    // Measured independently of the device pixel ratio, so that the sizes hold on a scaled screen
    // as well. The two pictures differ by one pixel in width, though their labels are equally
    // large.
    QCOMPARE(control<QLabel>("Picture1")->pixmap().deviceIndependentSize().toSize(),
             QSize(143, 191));
    QCOMPARE(control<QLabel>("Picture2")->pixmap().deviceIndependentSize().toSize(),
             QSize(142, 191));

    for (const char* name : {"txtPassword1", "txtPassword2"}) {
        auto* box = control<QLineEdit>(name);
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        // The style sheet property takes the character's code as a number; 42 is the asterisk.
        QVERIFY(box->styleSheet().contains(QStringLiteral("lineedit-password-character: 42")));
    }

    // The focus chain is a ring through all widgets of the window, so following it from cmdBrowse
    // comes back to cmdBrowse and ends the loop. Labels and other widgets that Tab does not stop
    // at are left out of the list.
    QStringList order;
    QWidget* next = control<QWidget>("cmdBrowse");
    do {
        if (next->focusPolicy() & Qt::TabFocus) {
            order << next->objectName();
        }
        next = next->nextInFocusChain();
    } while (next != control<QWidget>("cmdBrowse"));
    QCOMPARE(order, QStringList({"cmdBrowse", "txtFile", "cmdEncrypt", "cmdDecrypt", "cmdView",
                                 "txtPassword1", "txtPassword2"}));
}

// Each row names a path inside the test folder, the content to put there and the controls expected
// for it.
void MainWindowTest::classification_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // a null content makes no file of that name
    QTest::addColumn<QString>("expected");

    // An empty name is passed on as an empty path, not as the folder itself; the row with "."
    // stands for the folder.
    QTest::newRow("empty path") << QString() << QByteArray() << kNoFile;
    QTest::newRow("missing file") << "missing.txt" << QByteArray() << kNoFile;
    QTest::newRow("folder") << "." << QByteArray() << kNoFile;
    QTest::newRow("plain file") << "plain.txt" << QByteArray("plain text\r\n") << kPlainFile;
    // An empty literal gives a QByteArray that is empty but not null, so here a file of no bytes
    // is made, unlike in the rows with QByteArray().
    QTest::newRow("empty file") << "empty" << QByteArray("") << kPlainFile;
    // Seven bytes, one fewer than the eight of "[Kolvex]", so the comparison must cope with a file
    // that ends inside the signature.
    QTest::newRow("shorter than the signature") << "short" << QByteArray("[Kolvex") << kPlainFile;
    QTest::newRow("sealed file") << "sealed" << QByteArray("[Kolvex]anything") << kSealedFile;
    QTest::newRow("the signature alone") << "sig" << QByteArray("[Kolvex]") << kSealedFile;
    // The signature is compared byte for byte: other letter case makes it an ordinary file.
    QTest::newRow("signature in another case") << "case" << QByteArray("[KOLVEX]x") << kPlainFile;
    // The characters * and ? are legal in a file name on Unix and have to be taken literally; this
    // file exists under exactly that name.
    QTest::newRow("wildcards in a file's name")
        << "a*?.txt" << QByteArray("[Kolvex]") << kSealedFile;
    // The opposite case: nothing is called "*", and the file beside it must not be found through
    // it.
    QTest::newRow("wildcard matching files") << "*" << QByteArray() << kNoFile;
}

void MainWindowTest::classification() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    // A file beside it, so that a wildcard would have something to match; selected first, so that
    // every row changes the path.
    select(file(QStringLiteral("beside.txt"), "[Kolvex]"));
    QString path;
    if (!name.isEmpty()) {
        path = content.isNull() ? folder->filePath(name) : file(name, content);
    }
    // Typed while the sealed file beside.txt is selected, whose second box is disabled. The text
    // goes in all the same, so it is the answer about the row's own path that decides whether the
    // confirmation stays.
    typePasswords(QStringLiteral("secret"), QStringLiteral("secret"));
    // As the command line puts it in the box.
    window->setPath(path);
    QCOMPARE(state(), expected);
    QCOMPARE(control<QLineEdit>("txtPassword1")->text(), QStringLiteral("secret"));
    // The confirmation is kept only where it is asked for.
    QCOMPARE(control<QLineEdit>("txtPassword2")->text(),
             expected == kPlainFile ? QStringLiteral("secret") : QString());
    QCOMPARE(control<QLineEdit>("txtFile")->text(), path);
    QVERIFY(messages.empty());
}

// A file that cannot be read is offered neither way, and the window says why beside the path;
// so does a path into a folder that may not be entered.
void MainWindowTest::unreadableFileIsNeitherPlainNorSealed() {
    ::chmod(QFile::encodeName(folder->path()).constData(), 0755);
    // The folder is opened to others just above because QTemporaryDir makes it for its owner
    // alone: the other user could not even reach the files in it, and both cases would fail for
    // the same reason.
    const QString path = file(QStringLiteral("locked"), "[Kolvex]sealed, but unreadable");
    QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
    // The file in this folder is written before the folder loses its execute permission; without
    // that bit no path through it can be resolved, even though reading and writing stay allowed.
    QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("closed")));
    const QString inClosed = file(QStringLiteral("closed/plain"), "plain");
    QVERIFY(QFile::setPermissions(folder->filePath(QStringLiteral("closed")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Both ways of blocking access must really bind the other user, otherwise the window would
    // rightly show the files as usual and the checks below would fail for no fault of its own.
    if (unprivilegedMay(path, R_OK) ||
        unprivilegedMay(folder->filePath(QStringLiteral("closed")), X_OK)) {
        QSKIP("the file stays readable: permission bits cannot be made to apply");
    }
    auto* label = control<QLabel>("lblFile");
    // Remembered because the label grows for the longer text and has to shrink back afterwards.
    const int designedWidth = label->width();
    for (const QString& unworkable : {path, inClosed}) {
        {
            // The scope takes in the waiting inside select(), so that the file is looked at while
            // the other user still applies.
            const Unprivileged nobody;
            select(unworkable);
        }
        QCOMPARE(state(), kNoFile);
        QCOMPARE(label->text(), QStringLiteral("Файл: нет доступа"));
        // By the design checked in startUp() the label is 117 pixels wide and the path box 337;
        // the message needs the larger width.
        QCOMPARE(label->width(), control<QLineEdit>("txtFile")->width());
    }

    // Once readable it is seen as what it is, and the label is as designed again.
    QVERIFY(QFile::setPermissions(folder->filePath(QStringLiteral("closed")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    select(QString());
    select(path);
    QCOMPARE(state(), kSealedFile);
    QCOMPARE(label->text(), QStringLiteral("Файл:"));
    // The caption alone would not show this: a label left at the greater width would look right as
    // long as its text is short.
    QCOMPARE(label->width(), designedWidth);
}

// Checks three points of the typing: for a name ending in "typed.txt", the text up to "typed.tx"
// names no file, the last "t" makes it a plain file, and Backspace takes that back. Each key
// changes the path, and state() waits until the latest one is answered.
void MainWindowTest::typingClassifiesEveryPrefix() {
    const QString path = file(QStringLiteral("typed.txt"), "text");
    auto* box = control<QLineEdit>("txtFile");
    box->setFocus();
    QTest::keyClicks(box, path.chopped(1));
    QCOMPARE(state(), kNoFile);
    QTest::keyClicks(box, path.right(1));
    QCOMPARE(box->text(), path);
    QCOMPARE(state(), kPlainFile);
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(state(), kNoFile);
}

// One round trip with the same window: sealing turns the controls from the plain to the sealed
// state and opening turns them back, with no message on the way and the content equal byte for
// byte.
void MainWindowTest::sealThenOpen() {
    const QByteArray content = allBytes();
    const QString path = file(QStringLiteral("document.bin"), content);
    // Mixes Cyrillic, Latin, a space and a digit, so that the password has to survive its encoding
    // in both directions.
    const QString password = QStringLiteral("Пароль Kolvex 1");
    select(path);
    typePasswords(password, password);
    QCOMPARE(state(), kPlainFile);

    click("cmdEncrypt");
    QVERIFY(messages.empty());
    QCOMPARE(state(), kSealedFile);
    QCOMPARE(control<QLineEdit>("txtPassword1")->text(), password);
    QCOMPARE(control<QLineEdit>("txtPassword2")->text(), QString());
    QCOMPARE(control<QLineEdit>("txtFile")->text(), path);
    const QByteArray sealed = bytes(path);
    QVERIFY(sealed.startsWith("[Kolvex]"));
    // The first 16 bytes of the content, 0 to 15, must not turn up anywhere in the sealed file.
    QVERIFY(!sealed.contains(content.left(16)));

    click("cmdDecrypt");
    QVERIFY(messages.empty());
    QCOMPARE(state(), kPlainFile);
    QCOMPARE(control<QLineEdit>("txtPassword1")->text(), password);
    // The second box is enabled again but stays empty: sealing once more takes a newly typed
    // confirmation.
    QCOMPARE(control<QLineEdit>("txtPassword2")->text(), QString());
    QCOMPARE(bytes(path), content);
}

// Every pair has to be refused, including those that differ by letter case alone, in Cyrillic as
// well as in Latin. An empty confirmation is a mismatch only because the first box is filled; two
// empty boxes count as equal, see wrongPassword().
void MainWindowTest::mismatchingPasswords_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("different") << "secret"
                               << "secrets";
    QTest::newRow("letter case only") << "Пароль"
                                      << "пароль";
    QTest::newRow("latin case only") << "Secret"
                                     << "secret";
    QTest::newRow("confirmation empty") << "secret"
                                        << "";
}

void MainWindowTest::mismatchingPasswords() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    const QString path = file(QStringLiteral("plain.txt"), "content");
    select(path);
    typePasswords(first, second);

    click("cmdEncrypt");
    // QCOMPARE wants both sides of one type, hence the size_t written out here and in the tests
    // below.
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0].text, kMismatch);
    QCOMPARE(messages[0].title, kTitle);
    QVERIFY(messages[0].isExclamation());
    QCOMPARE(bytes(path), QByteArray("content"));
    QCOMPARE(state(), kPlainFile);
    // Both texts are kept after the refusal, so that the user can correct the one that is wrong.
    QCOMPARE(control<QLineEdit>("txtPassword1")->text(), first);
    QCOMPARE(control<QLineEdit>("txtPassword2")->text(), second);
}

// A password kolvex-cli would refuse (pasted, as typing cannot give it) seals nothing, so that
// every file sealed opens in both; a file sealed with one before still opens.
void MainWindowTest::unusablePasswordsRefusedForSealingOnly_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a tab") << "se\tcret"
                           << "В пароле есть управляющий символ (табуляция, Esc, нулевой байт или "
                              "другой), которого нельзя набрать в окне Kolvex. В пароле можно "
                              "использовать буквы, цифры, пробел и обычные знаки.";
    // One more than the 24560 characters that the message allows. The number in the message is
    // written with a no-break space, which the comparison expects as well.
    QTest::newRow("one code too many")
        << QString(24561, QChar(0x0436))
        << "Пароль слишком длинный: в пароле может быть не больше 24\u00a0560 символов.";
}

void MainWindowTest::unusablePasswordsRefusedForSealingOnly() {
    QFETCH(QString, password);
    QFETCH(QString, refusal);
    const QString path = file(QStringLiteral("plain.txt"), "content");
    select(path);
    typePasswords(password, password);
    click("cmdEncrypt");
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0].text, refusal);
    QCOMPARE(bytes(path), QByteArray("content"));
    QCOMPARE(state(), kPlainFile);

    messages.clear();
    // The box is emptied so that selecting the path again counts as a change; without it the
    // window would go on showing the file as plain after it is sealed below.
    select(QString());
    // Calls the sealing directly, past the check that the window makes, to get a file sealed with
    // a password the window would refuse.
    QCOMPARE(kolvex::sealFile(path.toStdString(), password.toStdString(), kolvex::SystemClock()),
             kolvex::Outcome::Done);
    select(path);
    QCOMPARE(state(), kSealedFile);
    // The confirmation stays empty: opening does not compare the boxes.
    typePasswords(password, QString());
    click("cmdDecrypt");
    QVERIFY(messages.empty());
    QCOMPARE(bytes(path), QByteArray("content"));
}

void MainWindowTest::wrongPassword() {
    // Both boxes empty count as equal: the empty password seals.
    const QString path = sealThroughWindow(QStringLiteral("sealed.txt"), "content", QString());
    const QByteArray sealed = bytes(path);

    // A single space against the empty password the file was sealed with: the two must be told
    // apart, so the password may not be trimmed.
    control<QLineEdit>("txtPassword1")->setText(QStringLiteral(" "));
    click("cmdDecrypt");
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0].text, kWrongPassword);
    // The one message that is expected without a title.
    QCOMPARE(messages[0].title, QString());
    QVERIFY(messages[0].isExclamation());
    // The busy pointer has to be gone before the message appears, not merely after it is closed.
    QVERIFY(!busyAtMessage[0]);
    QCOMPARE(bytes(path), sealed);
    QCOMPARE(state(), kSealedFile);

    control<QLineEdit>("txtPassword1")->clear();
    click("cmdDecrypt");
    // The list was not cleared, so a count of one still means that the second attempt, with the
    // right password, added nothing.
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(bytes(path), QByteArray("content"));
}

// Outcomes that refuse before anything is written, each with its own message.
void MainWindowTest::refusals() {
    const QString unchanged = QStringLiteral(" Файл не изменён.");
    // One case each: what is printed on a failure, the message expected, the controls afterwards,
    // how to make the file, and the button to press.
    struct Refusal {
        const char* what;
        QString message;
        QString expectedState;
        std::function<QString()> prepare; // the path to select, with the passwords typed
        const char* button;
    };
    const Refusal table[] = {
        {"password that cannot be encoded",
         QStringLiteral("В пароле есть недопустимый символ. В пароле можно использовать русские и "
                        "латинские буквы, цифры и обычные знаки (пробел, знаки препинания, скобки, "
                        "математические знаки).") +
             unchanged,
         kPlainFile,
         [this] {
             // The check mark is the character that cannot be encoded; the Cyrillic letters and
             // the space before it are allowed.
             typePasswords(QStringLiteral("ключ ✓"), QStringLiteral("ключ ✓"));
             return file(QStringLiteral("plain"), "content");
         },
         "cmdEncrypt"},
        {"several hard links",
         QStringLiteral("У файла есть другие имена (жёсткие ссылки): под ними осталось бы прежнее "
                        "содержимое.") +
             unchanged,
         kPlainFile,
         [this] {
             typePasswords(QStringLiteral("secret"), QStringLiteral("secret"));
             QString path = file(QStringLiteral("linked"), "content");
             // A second name for the same file. Both names are in the test folder, so the link
             // never crosses a file system and goes away with the folder.
             if (::link(QFile::encodeName(path).constData(),
                        QFile::encodeName(folder->filePath(QStringLiteral("other name")))
                            .constData()) != 0) {
                 qFatal("cannot link");
             }
             return path;
         },
         "cmdEncrypt"},
        {"damaged sealed file",
         QStringLiteral("Файл повреждён: после заголовка в нём не закодированный текст, "
                        "декодировать его нельзя.") +
             unchanged,
         kSealedFile,
         [this] {
             QString path =
                 sealThroughWindow(QStringLiteral("damaged"), "content", QStringLiteral("key"));
             QFile out(path);
             // Appended behind a properly sealed content, so that the signature stays and the file
             // is still classified as sealed. The length is 11 characters and the two bytes of the
             // line end, 13 in all.
             if (!out.open(QIODevice::Append) || out.write("not armour!\r\n") != 13) {
                 qFatal("cannot append");
             }
             return path;
         },
         "cmdDecrypt"},
    };
    for (const Refusal& refusal : table) {
        // Before prepare(), not after it: the third case seals through the window, and
        // sealThroughWindow() takes any earlier message for a failure.
        messages.clear();
        const QString path = refusal.prepare();
        select(path);
        // Read only after prepare(), so that the damage done there is part of what must stay
        // unchanged.
        const QByteArray before = bytes(path);
        click(refusal.button);
        QVERIFY2(messages.size() == 1, refusal.what);
        QCOMPARE(messages[0].text, refusal.message);
        QCOMPARE(messages[0].title, kTitle);
        QVERIFY(messages[0].isExclamation());
        QCOMPARE(bytes(path), before);
        QCOMPARE(state(), refusal.expectedState);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
}

// Another Kolvex at work on the file, or the file sealed from elsewhere since the window looked
// at it: refused with a message, and the window shows the file as it is now.
void MainWindowTest::theFileChangedSinceItWasShown() {
    const QString unchanged = QStringLiteral(" Файл не изменён.");
    // The three parts build on each other with the same path and the same window: a lock on the
    // file, a program that has it open for writing, and another window that seals it.
    const QString path = file(QStringLiteral("plain"), "content");
    select(path);
    typePasswords(QStringLiteral("secret"), QStringLiteral("secret"));
    QCOMPARE(state(), kPlainFile);

    const int holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(holder >= 0);
    // Such a lock belongs to the opened descriptor, not to the process. It therefore stands in the
    // way of the window's own attempt although both are in one program, and is given up when the
    // descriptor is closed.
    QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);
    click("cmdEncrypt");
    ::close(holder);
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0].text, QStringLiteral("Файл занят: с ним уже работает другая программа "
                                              "или другое окно Kolvex. Попробуйте позже.") +
                                   unchanged);
    QCOMPARE(messages[0].title, kTitle);
    QVERIFY(messages[0].isExclamation());
    QCOMPARE(bytes(path), QByteArray("content"));
    QCOMPARE(state(), kPlainFile);

    // Held open for writing, here by this program: refused, naming it, and its writes stay.
    messages.clear();
    const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    QVERIFY(writer >= 0);
    click("cmdEncrypt");
    // Written after the refusal through the descriptor opened before: "content" becomes "Content"
    // in the file under the path. Had the file been replaced meanwhile, the byte would have gone
    // into the old one and been lost.
    QCOMPARE(::pwrite(writer, "C", 1, 0), 1);
    ::close(writer);
    // Sixteen bytes are what PR_GET_NAME fills, at most 15 characters and the closing null. It
    // gives the name of the calling thread, here the main one.
    char program[16] = {};
    ::prctl(PR_GET_NAME, program);
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0].text,
             QStringLiteral("Файл занят: его держит открытым для записи программа «%1» (процесс "
                            "%2), и то, что она запишет в него после работы Kolvex, пропало бы. "
                            "Закройте её и попробуйте снова.")
                     .arg(QString::fromLocal8Bit(program))
                     .arg(::getpid()) +
                 unchanged);
    QCOMPARE(messages[0].title, kTitle);
    QCOMPARE(bytes(path), QByteArray("Content"));
    QCOMPARE(state(), kPlainFile);

    // Sealed by another window meanwhile; this one still offers sealing.
    messages.clear();
    // A second window, never shown and driven through its own controls. It reports to the same
    // message sink, so the check after its click covers its messages too.
    auto other = std::make_unique<MainWindow>();
    other->findChild<QLineEdit*>(QStringLiteral("txtFile"))->setText(path);
    other->findChild<QLineEdit*>(QStringLiteral("txtPassword1"))->setText(QStringLiteral("first"));
    other->findChild<QLineEdit*>(QStringLiteral("txtPassword2"))->setText(QStringLiteral("first"));
    // settle() knows only the window of the fixture, so the wait for this one is for its button to
    // become enabled.
    QTRY_VERIFY(other->findChild<QPushButton*>(QStringLiteral("cmdEncrypt"))->isEnabled());
    QTest::mouseClick(other->findChild<QPushButton*>(QStringLiteral("cmdEncrypt")), Qt::LeftButton);
    QVERIFY(messages.empty());
    const QByteArray sealedOnce = bytes(path);
    QVERIFY(sealedOnce.startsWith("[Kolvex]"));
    // The first window has not looked again since: its path did not change, so it still offers
    // sealing, which is the situation to be tested.
    QCOMPARE(state(), kPlainFile);
    click("cmdEncrypt");
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0].text,
             QStringLiteral("Файл уже закодирован: его закодировали, пока окно было открыто.") +
                 unchanged);
    QVERIFY(messages[0].isExclamation());
    QCOMPARE(bytes(path), sealedOnce);
    // The refusal makes the window look at the file again, so the buttons now fit what is on disk.
    QCOMPARE(state(), kSealedFile);
}

// What a killed run leaves beside the file: the plain former file after sealing's exchange, gone
// with a word once the path is chosen; a file of another program's under such a name, kept and
// named again by the next operation.
void MainWindowTest::leftoversOfAnInterruptedRunAreToldOf() {
    const QString path = sealThroughWindow(QStringLiteral("doc"), "plain content", "p");
    // The two files share the form of the name, a dot, the file's name, ".kolvex-" and six
    // characters, and both are 13 bytes long. Only the content tells them apart: the first is the
    // same as the sealed file's, the second is not.
    const QString former = file(QStringLiteral(".doc.kolvex-Ab12Cd"), "plain content");
    const QString other = file(QStringLiteral(".doc.kolvex-Zz99Yy"), "their version");
    // Selecting the folder in between makes the next line a change of the path, so that the window
    // looks for leftovers now that there are some.
    select(folder->path());
    select(path);
    QCOMPARE(messages.size(), std::size_t{1});
    QVERIFY(messages[0].isExclamation());
    const QString kept = QStringLiteral(
        "Рядом с файлом 1 файл мог остаться от прерванной работы Kolvex, но его содержимого нет в "
        "самом файле. Kolvex его не удалял: проверьте его и удалите, если он не нужен.");
    QCOMPARE(messages[0].text, kept + QStringLiteral("\nРядом с файлом 1 файл от прерванной "
                                                     "работы Kolvex удалён: всё его содержимое "
                                                     "есть в самом файле."));
    const QString keptName = QStringLiteral("«%1» (в нём незакодированное содержимое, 13 байт): "
                                            "оставлен: его содержимого нет в самом файле.")
                                 .arg(other);
    // The kept file comes first in the details, as it does in the message, then the removed one,
    // one line for each.
    QCOMPARE(messages[0].details,
             keptName + QStringLiteral("\n«%1» (в нём незакодированное содержимое, 13 байт): "
                                       "удалён.")
                            .arg(former));
    QVERIFY(!QFile::exists(former));
    QCOMPARE(bytes(other), QByteArray("their version"));
    QCOMPARE(state(), kSealedFile);

    control<QLineEdit>("txtPassword1")->setText(QStringLiteral("p"));
    click("cmdDecrypt");
    // The first message is still in the list. The second tells only of the kept file, because the
    // other one is already gone.
    QCOMPARE(messages.size(), std::size_t{2});
    QCOMPARE(messages[1].text, kept);
    QCOMPARE(messages[1].details, keptName);
    QCOMPARE(bytes(path), QByteArray("plain content"));
    QCOMPARE(bytes(other), QByteArray("their version"));
}

// Many of them: one line for all of a kind, and the names, every one, in the details.
void MainWindowTest::manyLeftoversAreSummedUp() {
    const QString path = sealThroughWindow(QStringLiteral("doc"), "plain content", "p");
    QStringList names;
    // Numbers from 00 to 50, always with two digits: for 7 the name is ".doc.kolvex-Zz07Yy". That
    // keeps the names in the order of the alphabet, which the comparison after sorting relies on.
    // In Russian 51 takes the singular "файл", as 1 does, so the message uses the wording for one
    // file.
    for (int i = 0; i < 51; ++i) {
        names << file(QStringLiteral(".doc.kolvex-Zz%1Yy").arg(i, 2, 10, QLatin1Char('0')),
                      "their version");
    }
    select(folder->path());
    select(path);
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0].text,
             QStringLiteral("Рядом с файлом 51 файл мог остаться от прерванной работы Kolvex, но "
                            "его содержимого нет в самом файле. Kolvex его не удалял: проверьте "
                            "его и удалите, если он не нужен."));
    // The order in which the files are listed is not prescribed, so the lines are sorted; they
    // begin alike and differ first in the two digits.
    QStringList told = messages[0].details.split(QLatin1Char('\n'));
    told.sort();
    QCOMPARE(told.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(told[i], QStringLiteral("«%1» (в нём незакодированное содержимое, 13 байт): "
                                         "оставлен: его содержимого нет в самом файле.")
                              .arg(names[i]));
    }
}

void MainWindowTest::failingSealKeepsFile() {
    ::chmod(QFile::encodeName(folder->path()).constData(), 0777);
    // A file in a folder that may not be written: sealing is refused before anything is written.
    const QString inReadOnly = folder->filePath(QStringLiteral("read-only/plain"));
    // The file is written while the folder still allows it; the write permission is taken away
    // afterwards.
    QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("read-only")));
    file(QStringLiteral("read-only/plain"), "plain content");
    QVERIFY(QFile::setPermissions(folder->filePath(QStringLiteral("read-only")),
                                  QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Asked for the other user, since the one running the tests may be root, whom permission bits
    // do not stop.
    if (unprivilegedMay(folder->filePath(QStringLiteral("read-only")), W_OK)) {
        QSKIP("permission bits cannot be made to apply to this user");
    }

    const QString unchanged = QStringLiteral(" Файл не изменён.");
    const std::pair<QString, QString> cases[] = {
        {inReadOnly, QStringLiteral("Файл или папка, в которой он находится, доступны только для "
                                    "чтения.") +
                         unchanged},
    };
    for (const auto& [path, message] : cases) {
        messages.clear();
        // Cleared together with the messages, as index 0 of both lists is read below.
        busyAtMessage.clear();
        {
            // Covers the selection as well as the click, so that the sealing itself runs as the
            // other user; the checks on the file come after the scope, with the usual rights.
            const Unprivileged nobody;
            select(path);
            typePasswords(QStringLiteral("secret"), QStringLiteral("secret"));
            QCOMPARE(state(), kPlainFile);
            click("cmdEncrypt");
        }
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].text, message);
        QCOMPARE(messages[0].title, kTitle);
        QVERIFY(messages[0].isExclamation());
        QVERIFY(!busyAtMessage[0]);
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(state(), kPlainFile);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QCOMPARE(bytes(path), QByteArray("plain content"));
    }
    // Hidden entries are listed too, so a half written file left beside the original would show up
    // here.
    QCOMPARE(QDir(folder->filePath(QStringLiteral("read-only")))
                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList({"plain"}));
    // Without the write permission the file inside could not be deleted; cleanup() opens only the
    // top folder.
    QVERIFY(QFile::setPermissions(folder->filePath(QStringLiteral("read-only")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner));
}

// The expected path is relative to the test folder. Cancelling keeps the selected file, and a name
// without a file behind it is taken over too but enables no action.
void MainWindowTest::browse_data() {
    QTest::addColumn<QString>("answer"); // a null answer cancels the dialog
    QTest::addColumn<QString>("expectedPath");
    QTest::addColumn<QString>("expected");

    QTest::newRow("cancelled") << QString() << "selected" << kPlainFile;
    QTest::newRow("a file chosen") << "sealed"
                                   << "sealed" << kSealedFile;
    QTest::newRow("a new name") << "new name.txt"
                                << "new name.txt" << kNoFile;
}

void MainWindowTest::browse() {
    QFETCH(QString, answer);
    QFETCH(QString, expectedPath);
    QFETCH(QString, expected);
    file(QStringLiteral("selected"), "plain");
    file(QStringLiteral("sealed"), "[Kolvex]");
    select(folder->filePath(QStringLiteral("selected")));
    typePasswords(QStringLiteral("one"), QStringLiteral("one"));

    QStringList titles;
    // Answers in place of the dialog, so none is shown and click() does not block on it. It refers
    // to variables of this test and is therefore removed in cleanup().
    kolvex::ui::setFileDialogAnswerer([&](const QString& title) -> std::optional<std::string> {
        titles << title;
        if (answer.isNull()) {
            return std::nullopt;
        }
        // The answer is the native bytes of the path, not text, because a file name need not be
        // decodable.
        return QFile::encodeName(folder->filePath(answer)).toStdString();
    });
    click("cmdBrowse");
    // One entry also proves that the dialog was asked for exactly once.
    QCOMPARE(titles, QStringList({kTitle}));
    QCOMPARE(control<QLineEdit>("txtFile")->text(), folder->filePath(expectedPath));
    QCOMPARE(state(), expected);
    QCOMPARE(control<QLineEdit>("txtPassword1")->text(), QStringLiteral("one"));
}

// The dialog itself: its title, the one filter, every file shown, a new name accepted.
void MainWindowTest::browseDialogAcceptsNewName() {
    // A name without a dot, which a literal reading of the filter "*.*" would leave out of the
    // list.
    file(QStringLiteral("Makefile"), "no dot in the name");
    const QString newName = folder->filePath(QStringLiteral("not there yet"));
    // The dialog starts in the folder of the path in the box.
    select(folder->filePath(QStringLiteral("Makefile")));
    QString title;
    QStringList filters;
    QStringList listed;
    // The dialog is modal and click() returns only once it is closed, so all that happens in it is
    // done by this timer, which runs in the dialog's own event loop.
    auto* poll = new QTimer(window.get());
    connect(poll, &QTimer::timeout, window.get(), [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* view =
            dialog ? dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView")) : nullptr;
        // The list is filled some time after the dialog appears. Looking again on the next tick
        // avoids reading an empty one.
        if (!view || dialog->objectName() != QLatin1String("cdlOne") ||
            view->model()->rowCount() == 0) {
            return;
        }
        // Stopped before anything is done with the dialog, so that the steps below cannot be
        // entered a second time.
        poll->stop();
        title = dialog->windowTitle();
        const auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        for (int i = 0; i < combo->count(); ++i) {
            filters << combo->itemText(i);
        }
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            listed << view->model()->index(row, 0).data().toString();
        }
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        name->setText(newName);
        // Accepts the dialog, which lets the waiting click() return.
        QTest::keyClick(name, Qt::Key_Return);
    });
    poll->start(20);
    click("cmdBrowse");

    QCOMPARE(title, kTitle);
    QCOMPARE(filters, QStringList({"All files (*.*)"}));
    QCOMPARE(listed, QStringList({"Makefile"}));
    QCOMPARE(control<QLineEdit>("txtFile")->text(), newName);
    QCOMPARE(state(), kNoFile);
}

void MainWindowTest::drop() {
    const QString path = file(QStringLiteral("dropped file.txt"), "plain");
    // The refused link comes first, while the path box is still empty; after the accepted one the
    // box would hold a path and the check for an empty text could not hold.
    const std::pair<QUrl, bool> cases[] = {
        {QUrl(QStringLiteral("https://example.org/file.txt")), false},
        {QUrl::fromLocalFile(path), true},
    };
    for (const auto& [url, accepted] : cases) {
        QMimeData data;
        data.setUrls({url});
        // Both events are built by hand and sent straight to the window, so no real drag by the
        // system is needed. The point lies inside the window of 641 by 202.
        QDragEnterEvent enter(QPoint(320, 100), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        QDropEvent drop(QPointF(320, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        QCOMPARE(control<QLineEdit>("txtFile")->text(), accepted ? path : QString());
    }
    QCOMPARE(state(), kPlainFile);
    // A line edit that accepted drops would take the event for itself and insert the text of the
    // link, past the window's handling.
    QVERIFY(!control<QLineEdit>("txtFile")->acceptDrops());
}

void MainWindowTest::viewerAndAboutWindow() {
    select(file(QStringLiteral("shown.txt"), "shown"));
    bool viewerShown = false;
    // The viewer is modal, so it is found and closed from a timer, as in the test of the file
    // dialog.
    auto* poll = new QTimer(window.get());
    connect(poll, &QTimer::timeout, window.get(), [&] {
        if (auto* viewer = qobject_cast<FileViewer*>(QApplication::activeModalWidget())) {
            poll->stop();
            viewerShown = true;
            viewer->reject();
        }
    });
    poll->start(20);
    click("cmdView");
    // The file is opened by a query of its own, so the viewer may appear only after click() has
    // returned.
    QTRY_VERIFY(viewerShown);
    QVERIFY(messages.empty());

    // Each picture opens the about window; a second click leaves a single one.
    const auto aboutWindows = [] {
        QList<QWidget*> shown;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<AboutWindow*>(widget) && widget->isVisible()) {
                shown << widget;
            }
        }
        return shown;
    };
    for (const char* picture : {"Picture1", "Picture2"}) {
        QVERIFY(aboutWindows().isEmpty());
        QTest::mouseClick(control<QLabel>(picture), Qt::LeftButton);
        QCOMPARE(aboutWindows().size(), 1);
        // The window is not modal: the main window still gets this click, which must not open
        // another one.
        QTest::mouseClick(control<QLabel>("Picture1"), Qt::LeftButton);
        QCOMPARE(aboutWindows().size(), 1);
        // Closed at the end of the round, so that the second picture starts from none as well.
        aboutWindows().constFirst()->close();
    }
}

// Enter in either password box presses the one of «Кодировать» and «Декодировать» that is
// enabled, and nothing when neither is.
void MainWindowTest::enterInAPasswordBox() {
    const QString path = file(QStringLiteral("notes.txt"), "plain notes");
    select(path);
    typePasswords(QStringLiteral("пароль"), QStringLiteral("пароль"));
    // Key_Return is the key of the main block and Key_Enter that of the number pad; both are used
    // in this test, and each password box gets at least one.
    QTest::keyClick(control<QLineEdit>("txtPassword2"), Qt::Key_Return);
    QVERIFY(messages.empty());
    QCOMPARE(state(), kSealedFile);
    QVERIFY(bytes(path).startsWith("[Kolvex]"));

    // After the sealing the second box is empty, while the first still has the password, which is
    // all that opening needs.
    QTest::keyClick(control<QLineEdit>("txtPassword1"), Qt::Key_Enter);
    QVERIFY(messages.empty());
    QCOMPARE(state(), kPlainFile);
    QCOMPARE(bytes(path), QByteArray("plain notes"));

    // Differing boxes: the seal's own check speaks.
    control<QLineEdit>("txtPassword2")->setText(QStringLiteral("другой"));
    QTest::keyClick(control<QLineEdit>("txtPassword1"), Qt::Key_Return);
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0].text, kMismatch);
    QCOMPARE(bytes(path), QByteArray("plain notes"));

    // No file: both buttons disabled, and Enter does nothing. The box is disabled for the user;
    // the key is sent to it directly.
    messages.clear();
    select(folder->filePath(QStringLiteral("missing")));
    QCOMPARE(state(), kNoFile);
    auto* box = control<QLineEdit>("txtPassword1");
    // Qt drops key events for a disabled widget, so without this the check would pass without the
    // window's handler being reached.
    box->setEnabled(true);
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(messages.empty());
}

void MainWindowTest::startedWithAFileTheFirstKeystrokeIsThePassword_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("sealed") << QByteArray("[Kolvex]sealed");
    QTest::newRow("plain") << QByteArray("plain notes");
}

// As the command line starts it: the path first, then the window shown; the keys go to whatever
// has the focus, as the user's would.
void MainWindowTest::startedWithAFileTheFirstKeystrokeIsThePassword() {
    // Run for a sealed and a plain file, since in both the first password box is where the user
    // goes on.
    QFETCH(QByteArray, content);
    const QString path = file(QStringLiteral("notes.txt"), content);
    // Replaces the window that init() made: the new one is built first, then the old one is
    // destroyed.
    window = std::make_unique<MainWindow>();
    window->setPath(path);
    window->show();
    window->activateWindow(); // as a window manager gives a started program the focus
    // Being exposed is not enough here, as the application has a focus widget only while one of
    // its windows is active.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    settle();
    // The focus moves after the answer about the path has come, hence the repeated look.
    QTRY_COMPARE(QApplication::focusWidget(), control<QLineEdit>("txtPassword1"));
    // Selected text in the path box would be replaced by the first key if that went there.
    QVERIFY(!control<QLineEdit>("txtFile")->hasSelectedText());
    for (const char key : {'p', 'w', 'd'}) {
        // Sent to the native window, not to a widget, so that Qt itself directs the key to
        // whatever has the focus.
        QTest::keyClick(window->windowHandle(), key);
    }
    QCOMPARE(control<QLineEdit>("txtPassword1")->text(), QStringLiteral("pwd"));
    QCOMPARE(control<QLineEdit>("txtFile")->text(), path);

    // A path with no file behind it leaves the focus where start-up puts it.
    window = std::make_unique<MainWindow>();
    window->setPath(folder->filePath(QStringLiteral("missing")));
    window->show();
    window->activateWindow(); // as a window manager gives a started program the focus
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    settle();
    QCOMPARE(QApplication::focusWidget(), control<QPushButton>("cmdBrowse"));
}

void MainWindowTest::startedForAnAction_data() {
    // The enumeration value travels through the table as an int and is cast back in the test.
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("button");
    QTest::newRow("seal") << int(FileAction::Seal) << QByteArray("plain") << "cmdEncrypt";
    QTest::newRow("open") << int(FileAction::Open) << QByteArray("[Kolvex]x") << "cmdDecrypt";
}

// Started for sealing or opening a file: the action's button is the default and the first
// password box takes the focus once the file is known, so that the keyboard alone does it.
void MainWindowTest::startedForAnAction() {
    QFETCH(int, action);
    QFETCH(QByteArray, content);
    QFETCH(QString, button);
    window = std::make_unique<MainWindow>();
    window->setPath(file(QStringLiteral("notes.txt"), content));
    // Called before the window is shown and before the answer about the path is waited for, so the
    // wish has to be kept until the file is known.
    window->offer(static_cast<FileAction>(action));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    settle();
    // Asks the window for its own focus widget, which it has even when it is not the active
    // window; so being exposed is enough in this test.
    QCOMPARE(window->focusWidget(), control<QLineEdit>("txtPassword1"));
    // All buttons are gathered, so that a second default left on another button fails the test
    // too.
    QStringList defaults;
    for (const QPushButton* each : window->findChildren<QPushButton*>()) {
        if (each->isDefault()) {
            defaults << each->objectName();
        }
    }
    QCOMPARE(defaults, QStringList{button});
}

// A file of 6 GiB without blocks: it reads at memory speed, but sealing it writes for seconds, so
// that a cancel when the progress shows comes while the work still writes, however fast it is.
QString MainWindowTest::largeSparseFile(const QString& name) const {
    QString path = folder->filePath(name);
    // 6 shifted by 30 bits is 6,442,450,944 bytes. The 64-bit type is needed because the value
    // does not fit into a 32-bit int.
    if (!kolvex::test::makeSparseFile(QFile::encodeName(path).toStdString(),
                                      std::uint64_t{6} << 30)) {
        qFatal("cannot make %s", qPrintable(path));
    }
    return path;
}

// Acts once, as soon as the condition holds; looked at every 20 ms, also while the work runs.
void MainWindowTest::when(const std::function<bool()>& condition,
                          const std::function<void()>& act) {
    // A child of the window, so that it goes with the window even when the condition never holds.
    auto* poll = new QTimer(window.get());
    // The functions are captured by copy: the parameters are references, often to temporaries that
    // are gone when this function returns.
    connect(poll, &QTimer::timeout, poll, [poll, condition, act] {
        if (condition()) {
            // Deletion is only scheduled, since this very lambda belongs to the timer's connection
            // and is still running. Stopping the timer before the action keeps it from being
            // started again when the action runs an event loop.
            poll->deleteLater();
            poll->stop();
            act();
        }
    });
    poll->start(20);
}

// Acts once the progress dialog is on the screen, while the work runs.
void MainWindowTest::whenProgressShows(const std::function<void(QProgressDialog&)>& act) {
    // Looked up anew each time, because the dialog exists only in connection with the work and may
    // be there but still hidden during its delay.
    const auto shown = [this] {
        auto* dialog = window->findChild<QProgressDialog*>();
        return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
    };
    // The copies of the lookup and the action live in the timer. The second lookup follows the
    // first on the same tick, so it still finds the dialog.
    when([shown] { return shown() != nullptr; }, [shown, act] { act(*shown()); });
}

// Acts once the work has begun: the buttons are disabled, whether or not the dialog shows yet.
void MainWindowTest::whenBusy(const std::function<void()>& act) {
    // cmdBrowse is enabled for no file, a plain file and a sealed one alike, so its being disabled
    // can only mean that work is going on.
    when([this] { return !control<QPushButton>("cmdBrowse")->isEnabled(); }, act);
}

// Tells whether a file was touched without reading its content, which would take long for 6 GiB.
// Replacing it by another file changes the inode, writing to it the time of modification.
struct FileIdentity {
    explicit FileIdentity(const QString& path) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
            inode = st.st_ino;
            size = st.st_size;
            // Seconds and nanoseconds as one number: 5 s and 7 ns become 5,000,000,007.
            modified = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        }
    }
    bool operator==(const FileIdentity&) const = default;
    // These values remain when the file cannot be examined. The size of -1 belongs to no real
    // file, so a vanished file never equals the one recorded before.
    ino_t inode = 0;
    off_t size = -1;
    long long modified = 0;
};

// Whether the progress dialog first shows once the timer of its delay has fired, and that
// timer's interval.
class ProgressDelay : public QObject {
public:
    // Installed on the application, the filter sees the events of all objects in the main thread,
    // including a timer and a dialog that are created later. Qt takes it out when this object is
    // destroyed.
    ProgressDelay() { qApp->installEventFilter(this); }
    // Both stay empty until the event in question has been seen, so "never happened" can be told
    // from "happened too early".
    std::optional<int> firedAfter;
    std::optional<bool> shownAfterIt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer &&
            watched->objectName() == QLatin1String("progressDelay")) {
            // Timer events go to the QTimer itself, and the object name picks the one that delays
            // the dialog; the cast relies on nothing but a QTimer having that name.
            firedAfter = static_cast<QTimer*>(watched)->interval();
        } else if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched) &&
                   !shownAfterIt) {
            // Only the first showing counts. It gives true if the timer had fired by then and
            // false if the dialog came before it.
            shownAfterIt = firedAfter.has_value();
        }
        // The filter only watches: the event goes on to its receiver as usual.
        return QObject::eventFilter(watched, event);
    }
};

// Sealing needs room for a new file beside the old one, and more than 9 GiB is asked for. With
// blocks of 4096 bytes that is more than 2,359,296 free blocks. When the file system cannot be
// examined the answer is no, and the tests are skipped.
bool roomForSealing(const QString& folder) {
    struct statvfs space {};
    return ::statvfs(QFile::encodeName(folder).constData(), &space) == 0 &&
           static_cast<unsigned long long>(space.f_bavail) * space.f_frsize > (9ULL << 30);
}

// Everything seen during the work is stored in local variables and compared only afterwards: a
// failed check inside the callback would leave just the callback, and the work would go on
// uncancelled.
void MainWindowTest::cancellingASealLeavesTheFileAsItWas() {
    if (!roomForSealing(folder->path())) {
        QSKIP("less than 9 GiB free where the test folder is: a 6 GiB file cannot be sealed");
    }
    const QString path = largeSparseFile(QStringLiteral("большой.bin"));
    const FileIdentity before(path);
    select(path);
    typePasswords(QStringLiteral("p"), QStringLiteral("p"));

    QString busyState;
    bool busyPointer = false;
    QString label;
    QString cancelText;
    QString typed;
    // In place before the click, so that neither the timer nor the first showing of the dialog is
    // missed.
    const ProgressDelay delay;
    whenProgressShows([&](QProgressDialog& dialog) {
        busyState = state();
        busyPointer = QApplication::overrideCursor() != nullptr;
        label = dialog.labelText();
        auto* cancel = dialog.findChild<QPushButton*>();
        cancelText = cancel != nullptr ? cancel->text() : QString();
        // Typing reaches no control of the window while it works.
        QTest::keyClicks(control<QLineEdit>("txtPassword1"), QStringLiteral("typed"));
        typed = control<QLineEdit>("txtPassword1")->text();
        // Comes last in the callback, because it ends the work and with it the state that the
        // lines above record.
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    click("cmdEncrypt");

    // Checked first: if the callback never ran, the variables compared below would hold only their
    // initial values.
    QVERIFY2(!cancelText.isNull(), "the progress dialog never showed");
    // Half a second after the start, however long the work would take.
    QCOMPARE(delay.shownAfterIt, std::optional<bool>(true));
    QCOMPARE(delay.firedAfter, std::optional<int>(kolvex::ui::BackgroundWork::kDialogDelayMs));
    // None of the usual three states: even browsing is disabled, while the password boxes stay
    // enabled and are merely out of reach behind the dialog.
    QCOMPARE(busyState, QStringLiteral("encrypt- decrypt- view- browse- password1+ password2+"));
    QVERIFY(busyPointer);
    QCOMPARE(label, QStringLiteral("Кодирование файла «большой.bin»…"));
    QCOMPARE(cancelText, QStringLiteral("Отмена"));
    QCOMPARE(typed, QStringLiteral("p"));
    // Cancelled: no message, the file as it was, nothing beside it, and the window on a plain file.
    QVERIFY(messages.empty());
    QVERIFY(FileIdentity(path) == before);
    // With hidden entries included, since the unfinished copy would have a name that begins with a
    // dot.
    QCOMPARE(QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("большой.bin")});
    QCOMPARE(state(), kPlainFile);
    QVERIFY(window->isVisible());
}

void MainWindowTest::closingDuringTheWorkCancelsItAndThenCloses() {
    if (!roomForSealing(folder->path())) {
        QSKIP("less than 9 GiB free where the test folder is: a 6 GiB file cannot be sealed");
    }
    const QString path = largeSparseFile(QStringLiteral("large.bin"));
    const FileIdentity before(path);
    select(path);
    typePasswords(QStringLiteral("p"), QStringLiteral("p"));
    // Set inside the callback and checked after the click, which returns only when the cancelled
    // work is over.
    bool goneAtOnce = false;
    // As soon as the work runs: a fast machine may finish before the dialog would show.
    whenBusy([&] {
        window->close();
        // The window goes at once; the work is left to leave the file intact.
        goneAtOnce = !window->isVisible();
    });
    // With the window closed, click() skips its wait for the path.
    click("cmdEncrypt");

    QVERIFY(goneAtOnce);
    QVERIFY(!window->isVisible());
    QVERIFY(messages.empty());
    // By now the work has ended, so the file and the folder can be compared as they finally are.
    QVERIFY(FileIdentity(path) == before);
    QCOMPARE(QDir(folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("large.bin")});
}

void MainWindowTest::namesThatAreNotUtf8_data() {
    QTest::addColumn<QString>("way");
    // These texts are also the row names and are compared in the test below; the last of them is
    // handled by the final branch there.
    for (const char* way : {"command line", "drop", "typed", "file dialog"}) {
        QTest::newRow(way) << QString::fromLatin1(way);
    }
}

// "тест.txt" in Windows-1251, as old archives unpack it: chosen each way, it is shown with its
// undecodable bytes escaped, sealed and opened under exactly its name.
void MainWindowTest::namesThatAreNotUtf8() {
    QFETCH(QString, way);
    // The path is put together from bytes, since a QString cannot carry this name to the system
    // unchanged.
    const QByteArray folderBytes = QFile::encodeName(folder->path());
    // Not valid UTF-8: 0xF2 announces a sequence of four bytes, but 0xE5 cannot continue one.
    const QByteArray name("\xf2\xe5\xf1\xf2.txt");
    const QByteArray native = folderBytes + '/' + name;
    // Made by a system call that takes the bytes as they are. O_EXCL makes sure that the file is
    // new.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "plain", 5), 5);
    QCOMPARE(::close(fd), 0);
    // The escapes are ordinary text here: a backslash, an x and two capital hexadecimal digits, so
    // each byte that cannot be decoded shows as four characters.
    const QString shown = folder->path() + QStringLiteral("/\\xF2\\xE5\\xF1\\xF2.txt");

    if (way == QLatin1String("command line")) {
        window->setPath(kolvex::ui::shownPath(native.toStdString()));
    } else if (way == QLatin1String("drop")) {
        QMimeData data;
        // Percent-encoding turns the first byte into %F2 and leaves the slashes alone, so the link
        // carries the exact bytes without decoding them.
        data.setUrls({QUrl::fromEncoded("file://" + native.toPercentEncoding("/"))});
        QDragEnterEvent enter(QPoint(320, 100), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QVERIFY2(enter.isAccepted(), qPrintable(data.urls().value(0).toString()));
        QDropEvent drop(QPointF(320, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
    } else if (way == QLatin1String("typed")) {
        control<QLineEdit>("txtFile")->setFocus();
        // Typed in the escaped form, which the window has to turn back into the bytes of the real
        // name.
        QTest::keyClicks(control<QLineEdit>("txtFile"), shown);
    } else {
        // Picked in the dialog's list of the folder, where it shows as it does in the path box;
        // the dialog starts in the folder of the path in the box.
        select(folder->filePath(QStringLiteral("elsewhere")));
        bool listed = false;
        auto* poll = new QTimer(window.get());
        connect(poll, &QTimer::timeout, window.get(), [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || dialog->objectName() != QLatin1String("cdlOne")) {
                return;
            }
            auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
            // Searches the rows of the shown folder by their displayed text, beginning with the
            // first, and stops at one hit.
            const QModelIndexList found = list->model()->match(
                list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole,
                QStringLiteral("\\xF2\\xE5\\xF1\\xF2.txt"), 1, Qt::MatchExactly);
            // Gives the list up to 100 more ticks of 20 ms, about two seconds, to be filled. The
            // count is kept as a property of the dialog, which reads as 0 as long as it is not
            // set.
            if (found.isEmpty() && dialog->property("waited").toInt() < 100) {
                dialog->setProperty("waited", dialog->property("waited").toInt() + 1);
                return;
            }
            poll->stop();
            listed = !found.isEmpty();
            if (!listed) {
                // Closing the dialog lets click() return, so that a missing entry is reported by
                // the check after it and the test does not hang in the dialog.
                dialog->close();
                return;
            }
            list->setCurrentIndex(found.constFirst());
            for (QAbstractButton* button :
                 dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->buttons()) {
                if (button->text() == QStringLiteral("&Открыть")) {
                    button->click();
                }
            }
        });
        poll->start(20);
        click("cmdBrowse");
        QVERIFY(listed);
    }
    // Whichever way the file was chosen, everything from here on is the same for all rows.
    QCOMPARE(control<QLineEdit>("txtFile")->text(), shown);
    QCOMPARE(state(), kPlainFile);

    // Reads through a descriptor opened by the native bytes, which the QFile then closes. If the
    // file cannot be opened the result is empty and fails the comparisons below.
    const auto contentOf = [&] {
        QFile in;
        const int readFd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (readFd < 0 || !in.open(readFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            return QByteArray();
        }
        return in.readAll();
    };
    typePasswords(QStringLiteral("p"), QStringLiteral("p"));
    click("cmdEncrypt");
    QVERIFY(messages.empty());
    QCOMPARE(state(), kSealedFile);
    QVERIFY(contentOf().startsWith("[Kolvex]"));
    click("cmdDecrypt");
    QVERIFY(messages.empty());
    QCOMPARE(contentOf(), QByteArray("plain"));
    // Nothing else beside it, counted by the system: Qt's listing leaves such names out.
    DIR* listing = ::opendir(folderBytes.constData());
    QVERIFY(listing);
    int entries = 0;
    while (const dirent* entry = ::readdir(listing)) {
        // Adds 1 for each name other than the folder's own two entries, as a true condition counts
        // as 1.
        entries += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
    }
    ::closedir(listing);
    QCOMPARE(entries, 1);
    // Qt's removal of the folder leaves out the names it cannot decode.
    QCOMPARE(::unlink(native.constData()), 0);
}

// Under a window manager the window must answer its pings within a second; here, every turn of
// the event loop must come within that.
void MainWindowTest::aFileSystemThatDoesNotAnswerNeverHoldsTheWindow() {
    // The share can be made to stop answering and to answer again; the files in it are prepared
    // while it still does.
    kolvex::test::SlowFolder share(folder->filePath(QStringLiteral("share")));
    const QString slow = share.file(QStringLiteral("slow.txt"), "[Kolvex]sealed");
    const QString fast = file(QStringLiteral("fast.txt"), "plain");
    auto* classification = window->findChild<FileQuery*>(QStringLiteral("classification"));
    auto* box = control<QLineEdit>("txtFile");

    // Typing the path: the window goes on, shows after a moment that it waits, and the buttons
    // that would act on the path stay disabled meanwhile.
    select(fast);
    share.close(10);
    // Set directly and not through select(), which would wait for an answer that cannot come while
    // the share is closed.
    box->setText(slow);
    QVERIFY(share.windowGoesOn());
    QVERIFY(classification->pending());
    // This is the window's own pointer, not the override pointer used during sealing; it appears
    // only after a moment, hence the repeated look.
    QTRY_COMPARE(window->cursor().shape(), Qt::BusyCursor);
    QVERIFY(!control<QPushButton>("cmdEncrypt")->isEnabled());
    QVERIFY(!control<QPushButton>("cmdView")->isEnabled());

    // Another path meanwhile gets its answer, and the late answer for the slow one is dropped.
    box->setText(fast);
    // state() waits for the query, which is no longer pending once the fast path is answered,
    // although the slow one is still stuck.
    QCOMPARE(state(), kPlainFile);
    QCOMPARE(window->cursor().shape(), Qt::ArrowCursor);
    share.open();
    // Gives the late answer time to arrive, so that the next line shows it was ignored and not
    // just delayed.
    QTest::qWait(200);
    QCOMPARE(state(), kPlainFile);

    // The viewer's opening: the window goes on, and a path typed meanwhile drops the view.
    select(slow);
    QCOMPARE(state(), kSealedFile);
    // Closed after the path is classified: the button is enabled, and it is the opening for the
    // view that gets stuck.
    share.close(10);
    click("cmdView");
    QVERIFY(share.windowGoesOn());
    // The view has a query of its own, apart from the classification, so click() could return with
    // this one still pending.
    QVERIFY(window->findChild<FileQuery*>(QStringLiteral("viewOpening"))->pending());
    box->setText(fast);
    QCOMPARE(state(), kPlainFile);
    share.open();
    QTest::qWait(200);
    // The dropped view must not come up after all once the share answers again.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    // «Кодировать» on it, then «Отмена» while it is stuck: the window is back within seconds,
    // waits for the answer about the path, and the file is as it was.
    const QByteArray before = bytes(slow);
    select(slow);
    typePasswords(QStringLiteral("p"), QStringLiteral("p"));
    share.close(20);
    bool cancelled = false;
    whenProgressShows([&](QProgressDialog& dialog) {
        cancelled = true;
        QTest::mouseClick(dialog.findChild<QPushButton*>(), Qt::LeftButton);
    });
    // Pressed directly, because click() would go on to wait for the answer about the path, which
    // stays away until share.open() below.
    QTest::mouseClick(control<QPushButton>("cmdDecrypt"), Qt::LeftButton);
    QVERIFY(cancelled);
    QVERIFY(share.windowGoesOn());
    // After the cancel the window has asked about the path again and is waiting for the share,
    // without being blocked by it.
    QVERIFY(classification->pending());
    share.open();
    QCOMPARE(state(), kSealedFile);
    QCOMPARE(bytes(slow), before);
    QVERIFY(messages.empty());
}

// The window closed while the work is stuck in a call that does not return: it goes at once,
// and the window stops waiting for the work, which is left to end on its own.
void MainWindowTest::closingWhileTheWorkIsStuck() {
    kolvex::test::SlowFolder share(folder->filePath(QStringLiteral("share")));
    const QString slow = share.file(QStringLiteral("slow.txt"), "plain");
    select(slow);
    typePasswords(QStringLiteral("p"), QStringLiteral("p"));
    // Only after the path is known and the passwords are typed, so that it is the sealing and not
    // the classification that gets stuck.
    share.close(20);
    bool goneAtOnce = false;
    whenProgressShows([&](QProgressDialog&) {
        window->close();
        goneAtOnce = !window->isVisible();
    });
    QTest::mouseClick(control<QPushButton>("cmdEncrypt"), Qt::LeftButton);
    QVERIFY(goneAtOnce);
    // The event loop has to keep turning even now, with the window closed and the work still in
    // its call.
    QVERIFY(share.windowGoesOn());
    // Opened before the file is read, and the pause gives the work left behind the chance to go
    // on; the content must still be the plain one then.
    share.open();
    QTest::qWait(200);
    QCOMPARE(bytes(slow), QByteArray("plain"));
    QVERIFY(messages.empty());
}

// Supplies main() with a QApplication and runs the slots. The include after it brings in the code
// that moc generates for the class, which is needed here because the class is declared in a source
// file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "MainWindow_test.moc"
