/*
 * Drives the batch window from outside, through key presses, widget object names and the files on
 * disk, to check sealing, opening, failure, cancelling and closing. A test writes its files, calls
 * open() and then listed(), enters passwords into the focused box, presses Enter and waits with
 * ended() before it reads bytes, row states and the summary. That order matters, since the files
 * are looked at and worked on while the event loop turns. Message boxes go to a sink that records
 * them, so a test can count and read them afterwards. Two tests put a file on a SlowFolder to hold
 * the work in the middle.
 */
#include "container/Sealing.h"
#include "runtime/Clock.h"
#include "support/ShownMessage.h"
#include "support/SlowFolder.h"
#include "ui/BatchWindow.h"
#include "ui/FileQuery.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using kolvex::FileAction;
using kolvex::test::ShownMessage;
using kolvex::ui::BatchWindow;
using kolvex::ui::FileQuery;

// QtTest runs each private slot as a test, except init() and cleanup(), which it calls before and
// after every one. One object serves them all, so whatever a test leaves in the members has to be
// reset there.
class BatchWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void sealAndOpenWithTheKeyboardAlone();
    void eachFileAsItsContentOffers();
    void differingPasswordsTouchNothing();
    void aPasswordOfAControlCodeSealsNothingButOpens();
    void aFailureInTheMiddle();
    void cancelInTheMiddleOnAFileSystemThatDoesNotAnswer();
    void closingDuringTheWork();

private:
    // Finds a widget by type and object name; findChild gives null when either differs, and the
    // callers use the result unchecked. Renaming a widget in the window therefore means renaming
    // it here.
    template <typename Control> Control* control(const char* name) const {
        return window->findChild<Control*>(QString::fromLatin1(name));
    }
    // A file in the test's folder; name: the system's bytes.
    std::string file(const std::string& name, const QByteArray& content) const;
    QByteArray bytes(const std::string& path) const;
    void open(FileAction action, const std::vector<std::string>& paths);
    void listed() const;
    void ended() const;
    QStringList states() const;
    QString summary() const { return control<QPlainTextEdit>("txtSummary")->toPlainText(); }
    // Types into the window's widget that has the focus, as a user would.
    void type(const QString& text) const;
    // The password, Tab, its confirmation, as typed.
    void typePasswords(const QString& password, const QString& confirmation) const;
    void press(Qt::Key key) const;

    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<BatchWindow> window;
    // Copies of what the boxes held, so they can be read after the box itself is gone. A test that
    // expects a second round of messages has to clear them itself.
    std::vector<ShownMessage> messages;
};

void BatchWindowTest::init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    messages.clear();
    // The lambda holds this, so cleanup() takes the sink away again before the object can go.
    kolvex::ui::setMessageSink([this](const QMessageBox& box) { messages.emplace_back(box); });
}

void BatchWindowTest::cleanup() {
    // The window goes first, while the sink and the folder that it may still use are there.
    window.reset();
    kolvex::ui::setMessageSink({});
    // QDir does not remove names that are not UTF-8.
    std::filesystem::remove_all(QFile::encodeName(folder->path()).toStdString());
    // The folder is already gone from the disk by now; this only lets go of the object, and init()
    // makes a new one.
    folder.reset();
}

// The path is put together from bytes, not as a QString, so that a name that is not UTF-8 reaches
// the system unchanged. An existing file of that name is emptied and written anew.
std::string BatchWindowTest::file(const std::string& name, const QByteArray& content) const {
    std::string path = QFile::encodeName(folder->path()).toStdString() + "/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as a failure too. It ends the whole run with qFatal, since QVERIFY
    // returns without a value and cannot stand in a function that gives one.
    if (fd < 0 ||
        ::write(fd, content.data(), static_cast<std::size_t>(content.size())) != content.size() ||
        ::close(fd) != 0) {
        qFatal("cannot write %s", path.c_str());
    }
    return path;
}

QByteArray BatchWindowTest::bytes(const std::string& path) const {
    QByteArray content;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char chunk[4096];
    ssize_t got = 0;
    // Ends at 0 (end of file) or -1 (error); got keeps the last result, so the check below can
    // tell a complete read from a broken one.
    while (fd >= 0 && (got = ::read(fd, chunk, sizeof chunk)) > 0) {
        content.append(chunk, got);
    }
    if (fd < 0 || got < 0 || ::close(fd) != 0) {
        qFatal("cannot read %s", path.c_str());
    }
    return content;
}

void BatchWindowTest::open(FileAction action, const std::vector<std::string>& paths) {
    // The new window is built before the assignment destroys the former one, so a test may call
    // open() twice.
    window = std::make_unique<BatchWindow>(action, paths);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // With no window manager on the X server, nothing else makes it the window that the keys go to.
    QApplication::setActiveWindow(window.get());
}

// Once the files have been looked at: the first password box takes the keyboard.
void BatchWindowTest::listed() const {
    // A failed check here returns from this helper only, not from the test that called it. The
    // focus is compared second because the typing helpers send their keys to whichever widget has
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(!window->findChild<FileQuery*>(QStringLiteral("listing"))->pending(),
                             10000);
    QTRY_COMPARE(window->focusWidget(), control<QLineEdit>("txtPassword1"));
}

void BatchWindowTest::ended() const {
    // The summary stays hidden until the work is over, so its showing is the sign of the end. This
    // does not work for a closed window, whose children do not count as visible.
    QTRY_VERIFY_WITH_TIMEOUT(control<QPlainTextEdit>("txtSummary")->isVisible(), 20000);
}

QStringList BatchWindowTest::states() const {
    QStringList shown;
    auto* list = control<QTreeWidget>("lstFiles");
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        // Column 1 holds the state and column 0 the path; the rows keep the order in which the
        // paths were given.
        shown << list->topLevelItem(i)->text(1);
    }
    return shown;
}

void BatchWindowTest::type(const QString& text) const {
    // The focused widget is asked for at each call, so a Tab pressed in between sends the next
    // text to the next box.
    QTest::keyClicks(window->focusWidget(), text);
}

void BatchWindowTest::typePasswords(const QString& password, const QString& confirmation) const {
    type(password);
    press(Qt::Key_Tab);
    type(confirmation);
}

void BatchWindowTest::press(Qt::Key key) const {
    QTest::keyClick(window->focusWidget(), key);
}

// Sealed with Tab and Enter, one of the files sealed already and skipped, a name that is not
// UTF-8 among them; opened again likewise; Escape closes the window.
void BatchWindowTest::sealAndOpenWithTheKeyboardAlone() {
    // The bytes FF and FE occur nowhere in valid UTF-8, so this name cannot be decoded and must be
    // shown escaped.
    const std::string odd = file("odd \xff\xfe name", "third file");
    // The third file has only the opening mark of a sealed one, which is enough for it to be
    // listed as sealed and skipped.
    const std::vector<std::string> paths{file("-first", "first file"), odd,
                                         file("sealed", "[Kolvex]already sealed")};
    open(FileAction::Seal, paths);
    QCOMPARE(control<QTreeWidget>("lstFiles")->topLevelItem(1)->text(0),
             QFile::decodeName(folder->path().toUtf8()) + QStringLiteral("/odd \\xFF\\xFE name"));
    listed();
    QCOMPARE(states(), QStringList({QStringLiteral("обычный файл"), QStringLiteral("обычный файл"),
                                    QStringLiteral("закодированный файл")}));
    // The keyboard is in a password box, so Enter starts the work only because this is the default
    // button.
    QVERIFY(control<QPushButton>("cmdStart")->isDefault());
    typePasswords(QStringLiteral("secret"), QStringLiteral("secret"));
    press(Qt::Key_Return);
    ended();
    QVERIFY(messages.empty());
    QVERIFY(bytes(paths[0]).startsWith("[Kolvex]"));
    QVERIFY(bytes(odd).startsWith("[Kolvex]"));
    QCOMPARE(bytes(paths[2]), QByteArray("[Kolvex]already sealed"));
    QCOMPARE(states(), QStringList({QStringLiteral("готово"), QStringLiteral("готово"),
                                    QStringLiteral("пропущен")}));
    // The counts add up to the files given: 2 done and 1 skipped make 3. Only the skipped file is
    // named.
    QCOMPARE(summary(), QStringLiteral("Готово: 2 файла.\n\nПропущено: 1 файл.\nФайл «%1/sealed»: "
                                       "уже закодирован, оставлен как есть.")
                            .arg(folder->path()));
    QCOMPARE(control<QProgressBar>("prgBatch")->value(),
             control<QProgressBar>("prgBatch")->maximum());
    QCOMPARE(window->focusWidget(), control<QPushButton>("cmdCancel"));
    press(Qt::Key_Escape);
    QVERIFY(!window->isVisible());

    open(FileAction::Open, {paths[0], paths[1]});
    listed();
    // Opening needs no confirmation, so a single password is typed below.
    QVERIFY(!control<QLineEdit>("txtPassword2")->isEnabled());
    type(QStringLiteral("secret"));
    press(Qt::Key_Return);
    ended();
    QCOMPARE(bytes(paths[0]), QByteArray("first file"));
    QCOMPARE(bytes(odd), QByteArray("third file"));
    QCOMPARE(summary(), QStringLiteral("Готово: 2 файла."));
    press(Qt::Key_Return); // «Закрыть» has the focus
    QVERIFY(!window->isVisible());
}

// Started with files alone: a plain file is sealed and a sealed one opened, the confirmation
// asked since one is sealed; a path that names no file fails and is named.
void BatchWindowTest::eachFileAsItsContentOffers() {
    const std::string plain = file("plain", "plain content");
    const std::string sealed = file("sealed", "plain too");
    // Sealed through the window itself with the password "p", so that the mixed run below can open
    // it with the same one.
    open(FileAction::Seal, {sealed});
    listed();
    typePasswords(QStringLiteral("p"), QStringLiteral("p"));
    press(Qt::Key_Return);
    ended();
    QVERIFY(bytes(sealed).startsWith("[Kolvex]"));

    const std::string missing = QFile::encodeName(folder->path()).toStdString() + "/missing";
    open(FileAction::Fitting, {plain, sealed, missing});
    listed();
    QVERIFY(control<QLineEdit>("txtPassword2")->isEnabled());
    QCOMPARE(control<QPushButton>("cmdStart")->text(),
             QStringLiteral("&Кодировать и декодировать"));
    // One password serves both directions: it seals the plain file and opens the sealed one.
    typePasswords(QStringLiteral("p"), QStringLiteral("p"));
    press(Qt::Key_Return);
    ended();
    QVERIFY(bytes(plain).startsWith("[Kolvex]"));
    QCOMPARE(bytes(sealed), QByteArray("plain too"));
    QCOMPARE(summary(), QStringLiteral("Готово: 2 файла.\n\nНе удалось: 1 файл.\nФайл «%1»: не "
                                       "найден, или это не обычный файл.")
                            .arg(QString::fromStdString(missing)));
}

void BatchWindowTest::differingPasswordsTouchNothing() {
    const std::vector<std::string> paths{file("a", "a"), file("b", "b")};
    open(FileAction::Seal, paths);
    listed();
    // They differ in the case of one letter only, so the comparison must heed case.
    typePasswords(QStringLiteral("Secret"), QStringLiteral("secret"));
    press(Qt::Key_Return);
    // Compared without waiting: the message must have come by the time the key press returns.
    QCOMPARE(messages.size(), std::size_t{1});
    QCOMPARE(messages[0].text, QStringLiteral("Пароли не совпадают!"));
    QVERIFY(messages[0].isExclamation());
    QVERIFY(!control<QPlainTextEdit>("txtSummary")->isVisible());
    QCOMPARE(bytes(paths[0]), QByteArray("a"));
    QCOMPARE(bytes(paths[1]), QByteArray("b"));
}

// Pasted, as typing cannot give it: kolvex-cli would refuse it, so it seals nothing; files sealed
// with it before still open.
void BatchWindowTest::aPasswordOfAControlCodeSealsNothingButOpens() {
    const QString password = QStringLiteral("se\tcret");
    const std::vector<std::string> paths{file("a", "a"), file("b", "b")};
    open(FileAction::Seal, paths);
    listed();
    // setText puts the tab character into the box, where a pressed Tab would move the focus on.
    control<QLineEdit>("txtPassword1")->setText(password);
    control<QLineEdit>("txtPassword2")->setText(password);
    press(Qt::Key_Return);
    QCOMPARE(messages.size(), std::size_t{1});
    QVERIFY(messages[0].text.startsWith(QStringLiteral("В пароле есть управляющий символ")));
    QVERIFY(!control<QPlainTextEdit>("txtSummary")->isVisible());
    QCOMPARE(bytes(paths[0]), QByteArray("a"));
    QCOMPARE(bytes(paths[1]), QByteArray("b"));

    // The refusal from the first half is dropped, so that the check for no messages below speaks
    // of the opening alone.
    messages.clear();
    for (const std::string& path : paths) {
        // sealFile() itself accepts such a password, which gives the test files that the window
        // would not seal.
        QCOMPARE(kolvex::sealFile(path, password.toStdString(), kolvex::SystemClock()),
                 kolvex::Outcome::Done);
    }
    open(FileAction::Open, paths);
    listed();
    control<QLineEdit>("txtPassword1")->setText(password);
    press(Qt::Key_Return);
    ended();
    QVERIFY(messages.empty());
    QCOMPARE(bytes(paths[0]), QByteArray("a"));
    QCOMPARE(bytes(paths[1]), QByteArray("b"));
}

// The middle file has another name, which would keep its former content: it fails and is left
// as it was, and the files around it are sealed.
void BatchWindowTest::aFailureInTheMiddle() {
    const std::vector<std::string> paths{file("one", "one"), file("two", "two"),
                                         file("three", "three")};
    const std::string other = QFile::encodeName(folder->path()).toStdString() + "/other name";
    // Both names now lead to the same file, whose link count is 2; this is what makes sealing
    // refuse it.
    QCOMPARE(::link(paths[1].c_str(), other.c_str()), 0);
    open(FileAction::Seal, paths);
    listed();
    typePasswords(QStringLiteral("p"), QStringLiteral("p"));
    press(Qt::Key_Return);
    ended();
    QVERIFY(bytes(paths[0]).startsWith("[Kolvex]"));
    QCOMPARE(bytes(paths[1]), QByteArray("two"));
    QVERIFY(bytes(paths[2]).startsWith("[Kolvex]"));
    QCOMPARE(states(), QStringList({QStringLiteral("готово"), QStringLiteral("не удалось"),
                                    QStringLiteral("готово")}));
    QCOMPARE(summary(),
             QStringLiteral("Готово: 2 файла.\n\nНе удалось: 1 файл.\nФайл «%1/two»: У файла есть "
                            "другие имена (жёсткие ссылки): под ними осталось бы прежнее "
                            "содержимое. Файл не изменён.")
                 .arg(folder->path()));
}

// Cancelled while the first file's file system does not answer: the window goes on meanwhile,
// the file in flight is left as it was, and the others are not begun.
void BatchWindowTest::cancelInTheMiddleOnAFileSystemThatDoesNotAnswer() {
    // As a local it is destroyed before cleanup() runs, also when a check returns early. Its
    // destructor opens the gate, so work still waiting there is let go before the window is
    // destroyed.
    kolvex::test::SlowFolder share(folder->filePath(QStringLiteral("share")));
    const std::string first =
        QFile::encodeName(share.file(QStringLiteral("first"), "first")).toStdString();
    // Only the first path lies under the slow folder; the other two would answer at once if they
    // were begun.
    const std::vector<std::string> paths{first, file("second", "second"), file("third", "third")};
    open(FileAction::Seal, paths);
    listed();
    typePasswords(QStringLiteral("p"), QStringLiteral("p"));
    // Closed only after listed(), as looking at the files would wait at the gate too, and before
    // Enter, so that the work meets it. The gate falls by itself after 20 seconds.
    share.close(20);
    press(Qt::Key_Return);
    // Waits until the first file is in work; a cancel before that would test something else.
    QTRY_COMPARE(states().at(0), QStringLiteral("в работе…"));
    QVERIFY(share.windowGoesOn());
    QVERIFY(!control<QPushButton>("cmdStart")->isEnabled());
    QCOMPARE(window->focusWidget(), control<QPushButton>("cmdCancel"));
    // During the work Escape cancels and leaves the window open, whereas after the end it closes
    // it.
    press(Qt::Key_Escape);
    QCOMPARE(control<QLabel>("lblProgress")->text(),
             QStringLiteral("Отмена: файл в работе будет закончен или оставлен как был…"));
    // The first file is still held at the gate, so the end cannot have come yet.
    QVERIFY(!control<QPlainTextEdit>("txtSummary")->isVisible());
    share.open();
    ended();
    QCOMPARE(bytes(paths[0]), QByteArray("first"));
    QCOMPARE(bytes(paths[1]), QByteArray("second"));
    QCOMPARE(bytes(paths[2]), QByteArray("third"));
    QCOMPARE(states(),
             QStringList({QStringLiteral("прерван, не изменён"), QStringLiteral("не обработан"),
                          QStringLiteral("не обработан")}));
    // The file in flight is named with its reason, while the two not begun are only counted: 1 and
    // 2 make the 3 given.
    QCOMPARE(summary(),
             QStringLiteral("Прервано, не изменено: 1 файл.\nФайл «%1»: работа прервана, файл не "
                            "изменён.\n\nНе обработано: работа прервана раньше: 2 файла.")
                 .arg(QFile::decodeName(QByteArray::fromStdString(first))));
}

// Closed during the work: it hides at once and closes once the file in flight is left as it was.
void BatchWindowTest::closingDuringTheWork() {
    kolvex::test::SlowFolder share(folder->filePath(QStringLiteral("share")));
    const std::string first =
        QFile::encodeName(share.file(QStringLiteral("first"), "first")).toStdString();
    open(FileAction::Seal, {first, file("second", "second")});
    listed();
    share.close(20);
    press(Qt::Key_Return);
    QTRY_COMPARE(states().at(0), QStringLiteral("в работе…"));
    window->close();
    QVERIFY(!window->isVisible());
    // Hiding must not wait for the file either, so the event loop is checked after the close.
    QVERIFY(share.windowGoesOn());
    share.open();
    // The summary cannot tell the end in a hidden window, so the work's own query is asked. The
    // window object still exists, as the test owns it, and the name sets this query apart from the
    // one for the listing.
    QTRY_VERIFY(!window->findChild<FileQuery*>(QStringLiteral("batchWork"))->pending());
    QCOMPARE(bytes(first), QByteArray("first"));
    QCOMPARE(bytes(file("second", "second")), QByteArray("second"));
}

// Makes the main() that runs the slots above. The class is declared in this source file, so its
// moc output has to be included after it.
QTEST_MAIN(BatchWindowTest)
#include "BatchWindow_test.moc"
