// The file dialog as a user drives it, with the keyboard and the mouse: what it lists and how,
// where it starts, the boxes, the places, and a folder that goes or cannot be read.
#include "support/Modal.h"
#include "support/ShownMessage.h"
#include "support/Unprivileged.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/Places.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using kolvex::test::ShownMessage;

namespace {

const QString kTitle = QStringLiteral("Norvane(R) Kolvex");

// Paths go to the dialog and come back as raw bytes in the file system's encoding, so the tests
// compare choices as std::string, not as QString.
std::string native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The dialog's controls, found by name, and what it shows.
struct Dialog {
    // This must stay the first member: the pointers below are set up in order of declaration and
    // search this widget. They are found by object name, so renaming a control in the dialog
    // leaves its pointer null here. None of them may be used once the dialog is gone.
    QWidget& widget;
    QTreeView* view = widget.findChild<QTreeView*>(QStringLiteral("treeView"));
    QLineEdit* lookIn = widget.findChild<QLineEdit*>(QStringLiteral("lookInEdit"));
    QLineEdit* name = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QListWidget* places = widget.findChild<QListWidget*>(QStringLiteral("placesList"));

    // Reads the top-level rows in the order the view's own model gives them, so sorting and the
    // hiding of names show up in the result. Folders count as rows too.
    QStringList column(int column) const {
        QStringList shown;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            shown << view->model()->index(row, column).data().toString();
        }
        return shown;
    }
    QStringList names() const { return column(0); }
    // Typed into the box, as a user types, then Enter.
    void enter(QLineEdit* box, const QString& text) const {
        box->setFocus();
        // Selecting the old text makes the first typed character replace it; otherwise the new
        // text would be added to what the box already holds.
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Keys pressed wherever the focus is.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        // The application has a focus widget only while one of its windows is active, so this
        // depends on the wait in withDialog. A test that needs the keys to reach a certain control
        // sets the focus there first.
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    void clickHeader(int section) const {
        QHeaderView* header = view->header();
        // The section's position is in the viewport's coordinates, so the click has to go to the
        // viewport and not to the header itself. It lands 4 pixels inside the left edge of the
        // section, at half the header's height.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(header->sectionViewportPosition(section) + 4, header->height() / 2));
    }
};

} // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each one, and again
// for each row of a _data function. Every test thus gets a new folder, but they all share one
// process, so what the dialog remembers between openings can carry over from one test to the next.
class FileDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void hiddenNamesOnCtrlHAndAltDot();
    void homeInBothBoxes_data();
    void homeInBothBoxes();
    void startsInThePathsFolderElseTheLastElseHome();
    void sortsByEveryColumnFoldersFirst();
    void sizesInRussian();
    void theNameColumnKeepsItsWidthWhenNarrow();
    void aFolderThatGoesTakesTheDialogToTheNearest();
    void anUnreadableFolderTypedIsToldAndTheDialogStays();
    void typedNamesAreCompleted();
    void everyNameShownWhole();
    void places();
    void drivesFromTheMountTable();

private:
    QString make(const QString& name, qint64 size = 0) const;
    // Opens the dialog as «Обзор...» does, on the path in the path box, once it lists a folder;
    // act drives it. What it chose, if anything.
    std::optional<std::string> withDialog(const QString& current,
                                          const std::function<void(const Dialog&)>& act);

    // Holds everything a test creates, the home folder included, and deletes it when reset. As
    // home lies directly inside, a listing of this folder has a "home" row besides the files the
    // test made.
    std::unique_ptr<QTemporaryDir> folder;
    QString home;
    QString config;
    // The environment as it was before the test, put back by cleanup. A null array means that the
    // variable was not set.
    QByteArray formerHome;
    QByteArray formerConfig;
    // What the message sink recorded during the current test, in order. A test that counts
    // messages relies on init having emptied this.
    std::vector<ShownMessage> messages;
};

void FileDialogTest::init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    home = folder->filePath(QStringLiteral("home"));
    config = home + QStringLiteral("/.config");
    // This makes the home folder as well, since mkpath creates missing parents. The sub folder is
    // there for the "~/sub" and "$HOME/sub" rows.
    QVERIFY(QDir().mkpath(home + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(config));
    formerHome = qgetenv("HOME");
    formerConfig = qgetenv("XDG_CONFIG_HOME");
    // From here on the home and configuration folders are the test's own, so the expected places
    // and paths do not depend on who runs the tests.
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    messages.clear();
    // The sink holds a pointer to this object and stays set until it is replaced, which is why
    // cleanup sets an empty one.
    kolvex::ui::setMessageSink([this](const QMessageBox& box) { messages.emplace_back(box); });
}

void FileDialogTest::cleanup() {
    kolvex::ui::setMessageSink({});
    qputenv("HOME", formerHome);
    // Unset and empty are different states: putting back a null value with qputenv would leave the
    // variable set but empty, so a variable that was not set is removed instead.
    if (formerConfig.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", formerConfig);
    }
    folder.reset();
}

// Creates the file, or truncates one that exists, and gives it its length by resize without
// writing any data, so even the 3 GB file of sizesInRussian is quick to make. A failure ends the
// whole run with qFatal, because QVERIFY returns without a value and cannot be used in a function
// that returns one.
QString FileDialogTest::make(const QString& name, qint64 size) const {
    QString path = folder->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) {
        qFatal("cannot make %s", qPrintable(path));
    }
    return path;
}

// The first function opens the dialog and blocks until it closes; the second runs meanwhile and
// drives it. An act may return with the dialog still open, and the result is then empty. A failed
// check inside act leaves only that lambda, so the code after it still runs.
std::optional<std::string>
FileDialogTest::withDialog(const QString& current, const std::function<void(const Dialog&)>& act) {
    std::optional<std::string> chosen;
    const bool shown = kolvex::test::whileModal(
        [&] { chosen = kolvex::ui::chooseFile(nullptr, kTitle, native(current)); },
        [&](QWidget& widget) {
            const Dialog dialog{widget};
            widget.activateWindow();
            // Focus and key presses need an active window, so act must not start before this.
            QVERIFY(QTest::qWaitForWindowActive(&widget));
            // Text in this box is the sign that a folder is listed. Many tests read names() at
            // once, with no wait of their own, and would otherwise see an unfinished list.
            QTRY_VERIFY(!dialog.lookIn->text().isEmpty());
            act(dialog);
        });
    if (!shown) {
        qWarning("the dialog never showed");
    }
    return chosen;
}

void FileDialogTest::hiddenNamesOnCtrlHAndAltDot() {
    make(QStringLiteral(".kolvex-leftover"));
    const QString shown = make(QStringLiteral("shown.txt"));
    withDialog(shown, [](const Dialog& dialog) {
        QCOMPARE(dialog.names(), QStringList({"home", "shown.txt"}));
        dialog.press(Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(dialog.names(), QStringList({"home", ".kolvex-leftover", "shown.txt"}));
    });
    // Kept for the session: the next dialog shows them too, until Alt+. hides them.
    withDialog(shown, [](const Dialog& dialog) {
        QCOMPARE(dialog.names(), QStringList({"home", ".kolvex-leftover", "shown.txt"}));
        // Besides testing the second shortcut, this leaves hidden names off again for the tests
        // that follow in the same process.
        dialog.press(Qt::Key_Period, Qt::AltModifier);
        QCOMPARE(dialog.names(), QStringList({"home", "shown.txt"}));
    });
}

void FileDialogTest::homeInBothBoxes_data() {
    // typed goes into a box as it stands; under is what has to follow the home path afterwards.
    // "$HOME/sub" must lead to home + "/sub", and a bare "~" to home with nothing added.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("under");
    QTest::newRow("~") << "~"
                       << "";
    QTest::newRow("~/sub") << "~/sub"
                           << "/sub";
    QTest::newRow("$HOME") << "$HOME"
                           << "";
    QTest::newRow("$HOME/sub") << "$HOME/sub"
                               << "/sub";
}

void FileDialogTest::homeInBothBoxes() {
    QFETCH(QString, typed);
    QFETCH(QString, under);
    const QString start = make(QStringLiteral("a.txt"));
    const std::optional<std::string> chosen = withDialog(start, [&](const Dialog& dialog) {
        dialog.enter(dialog.lookIn, typed);
        QTRY_COMPARE(dialog.lookIn->text(), home + under);
        // Back to the starting folder, so that the name box has to make the move itself. Without
        // this the box would already show home + under, and the next check would pass even if
        // nothing happened.
        dialog.enter(dialog.lookIn, folder->path());
        QTRY_COMPARE(dialog.lookIn->text(), folder->path());
        // A folder typed into the name box is entered, not chosen: the dialog stays open and lists
        // it.
        dialog.enter(dialog.name, typed);
        QTRY_COMPARE(dialog.lookIn->text(), home + under);
        // A file under it, typed with it: the choice.
        dialog.enter(dialog.name, typed + QStringLiteral("/new.txt"));
        QTRY_VERIFY(!dialog.widget.isVisible());
    });
    QCOMPARE(chosen, std::optional<std::string>(native(home + under + QStringLiteral("/new.txt"))));
    QVERIFY(messages.empty());
}

void FileDialogTest::startsInThePathsFolderElseTheLastElseHome() {
    QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("last")));
    // The file is never created. Its folder alone decides where the dialog starts, and a name that
    // does not exist can still be chosen.
    const QString inLast = folder->filePath(QStringLiteral("last/chosen.txt"));
    std::optional<std::string> chosen = withDialog(inLast, [&](const Dialog& dialog) {
        QCOMPARE(dialog.lookIn->text(), folder->filePath(QStringLiteral("last")));
        dialog.enter(dialog.name, QStringLiteral("chosen.txt"));
        QTRY_VERIFY(!dialog.widget.isVisible());
    });
    QCOMPARE(chosen, std::optional<std::string>(native(inLast)));
    // An empty path box: the folder last used.
    withDialog(QString(), [&](const Dialog& dialog) {
        QCOMPARE(dialog.lookIn->text(), folder->filePath(QStringLiteral("last")));
    });
    // Its folder gone: the home folder.
    QVERIFY(QDir(folder->filePath(QStringLiteral("last"))).removeRecursively());
    withDialog(QString(), [&](const Dialog& dialog) { QCOMPARE(dialog.lookIn->text(), home); });
}

void FileDialogTest::sortsByEveryColumnFoldersFirst() {
    // Sizes and times are picked so that each order differs. By name the files go File1, file2,
    // file10, with 2 before 10 as numbers; by size file10 (5), File1 (40), file2 (300); by time
    // file2 (1000), File1 (2000), file10 (3000). A click that sorted by the wrong column would
    // therefore show.
    make(QStringLiteral("file10.txt"), 5);
    make(QStringLiteral("file2.txt"), 300);
    make(QStringLiteral("File1.png"), 40);
    QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("zeta")));
    const auto stamp = [&](const QString& name, qint64 seconds) {
        // Access and modification time get the same value, in seconds since the epoch.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, native(folder->filePath(name)).c_str(), times, 0), 0);
    };
    stamp(QStringLiteral("file10.txt"), 3000);
    stamp(QStringLiteral("file2.txt"), 1000);
    stamp(QStringLiteral("File1.png"), 2000);
    withDialog(folder->filePath(QStringLiteral("x")), [&](const Dialog& dialog) {
        // Names in their natural order, whatever the case.
        QCOMPARE(dialog.names(),
                 QStringList({"home", "zeta", "File1.png", "file2.txt", "file10.txt"}));
        QCOMPARE(dialog.view->header()->sortIndicatorSection(), 0);
        // The dialog opens sorted by name, so a click on that same column turns the order round.
        // The folders are reversed among themselves but stay above the files.
        dialog.clickHeader(0);
        QCOMPARE(dialog.names(),
                 QStringList({"zeta", "home", "file10.txt", "file2.txt", "File1.png"}));
        QCOMPARE(dialog.view->header()->sortIndicatorOrder(), Qt::DescendingOrder);
        dialog.clickHeader(1);
        QCOMPARE(dialog.view->header()->sortIndicatorSection(), 1);
        // The two folders come first and are skipped by mid(2), so their own order is not checked
        // here. A newly clicked column starts in ascending order.
        QCOMPARE(dialog.names().mid(2), QStringList({"file10.txt", "File1.png", "file2.txt"}));
        dialog.clickHeader(3);
        QCOMPARE(dialog.names().mid(2), QStringList({"file2.txt", "File1.png", "file10.txt"}));
        dialog.clickHeader(2);
        // By type: the picture and the texts apart, folders still first.
        const QStringList byType = dialog.names();
        QCOMPARE(byType.mid(0, 2), QStringList({"home", "zeta"}));
        // Either type may sort first, so the picture may stand before both texts (row 2) or after
        // them (row 4). Row 3 would put it between two files of the same type.
        QVERIFY2(byType.indexOf(QStringLiteral("File1.png")) == 2 ||
                     byType.indexOf(QStringLiteral("File1.png")) == 4,
                 qPrintable(byType.join(',')));
    });
}

void FileDialogTest::sizesInRussian() {
    const std::vector<std::pair<qint64, QString>> sizes{
        {0, "0 байт"},
        {1, "1 байт"},
        {2, "2 байта"},
        {5, "5 байт"},
        {21, "21 байт"},
        {1023, "1\u00a0023 байта"},
        {1024, "1,0 КБ"},
        {1536, "1,5 КБ"},
        {1048575, "1,0 МБ"},
        {12582912, "12,0 МБ"},
        {qint64{3} << 30, "3,0 ГБ"},
    };
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // The numbers are padded to two digits, f00 to f10, so the order by name is the order of
        // the table and row i can be compared with entry i.
        make(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')), sizes[i].first);
    }
    withDialog(folder->filePath(QStringLiteral("x")), [&](const Dialog& dialog) {
        // The first row is the home folder, which sorts above the files; dropping it lines the
        // rows up with the table.
        const QStringList shown = dialog.column(1).mid(1);
        QCOMPARE(shown.size(), static_cast<qsizetype>(sizes.size()));
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            QCOMPARE(shown[static_cast<qsizetype>(i)], sizes[i].second);
        }
    });
}

void FileDialogTest::theNameColumnKeepsItsWidthWhenNarrow() {
    make(QStringLiteral("kvartalnyi-otchet.txt"), 123456);
    withDialog(folder->filePath(QStringLiteral("x")), [&](const Dialog& dialog) {
        dialog.widget.resize(400, dialog.widget.height());
        QTRY_COMPARE(dialog.widget.width(), 400);
        QHeaderView* header = dialog.view->header();
        // Taken after the resize has come through, because both checks below measure the columns
        // against it. It leaves out the frame and any vertical scroll bar. With a width of 380 the
        // name column needs at least 380 * 45 / 100 = 171.
        const int width = dialog.view->viewport()->width();
        QTRY_VERIFY2(header->sectionSize(0) >= width * 45 / 100,
                     qPrintable(QStringLiteral("%1 of %2").arg(header->sectionSize(0)).arg(width)));
        int total = 0;
        for (int column = 0; column < header->count(); ++column) {
            total += header->sectionSize(column);
        }
        // The columns together fit the view, so the name column does not get its width by pushing
        // the others out of sight.
        QVERIFY(total <= width);
    });
}

void FileDialogTest::aFolderThatGoesTakesTheDialogToTheNearest() {
    QVERIFY(QDir(folder->path()).mkpath(QStringLiteral("a/b/c")));
    withDialog(folder->filePath(QStringLiteral("a/b/c/x")), [&](const Dialog& dialog) {
        QCOMPARE(dialog.lookIn->text(), folder->filePath(QStringLiteral("a/b/c")));
        // Removes the folder being shown and two levels above it. Backspace then asks for a/b;
        // that is gone and so is a, so the nearest folder left is the temporary one. The message
        // names a/b, the folder asked for, not a/b/c.
        QVERIFY(QDir(folder->filePath(QStringLiteral("a"))).removeRecursively());
        // In a text box Backspace would delete a character; in the view it goes up a folder.
        dialog.view->setFocus();
        dialog.press(Qt::Key_Backspace);
        QTRY_COMPARE(dialog.lookIn->text(), folder->path());
        QCOMPARE(messages.size(), std::size_t{1});
        QCOMPARE(messages[0].text,
                 QStringLiteral("Папки «%1» больше нет. Показана ближайшая папка, которая есть: "
                                "«%2».")
                     .arg(folder->filePath(QStringLiteral("a/b")), folder->path()));
        // The next Backspace goes on up, with nothing more to say.
        dialog.view->setFocus();
        dialog.press(Qt::Key_Backspace);
        // canonicalPath resolves the "..", since the dialog shows the parent's plain path.
        QTRY_COMPARE(dialog.lookIn->text(), QDir(folder->path() + "/..").canonicalPath());
        QCOMPARE(messages.size(), std::size_t{1});
    });
}

void FileDialogTest::anUnreadableFolderTypedIsToldAndTheDialogStays() {
    const QString locked = folder->filePath(QStringLiteral("locked"));
    QVERIFY(QDir(folder->path()).mkdir(QStringLiteral("locked")));
    // With mode 0 nobody but root can open the folder, and root is not held back by modes at all,
    // so the steps below run under Unprivileged. The mode is given back after the dialog so that
    // the folder can be removed.
    QCOMPARE(::chmod(native(locked).c_str(), 0), 0);
    // QTemporaryDir makes its folder for the owner alone. Another user has to be able to list it,
    // or the refusal would concern this folder and not the locked one.
    QCOMPARE(::chmod(native(folder->path()).c_str(), 0755), 0);
    const QString expected =
        QStringLiteral("Не удалось открыть папку «%1»: нет доступа.").arg(locked);
    const std::optional<std::string> chosen =
        withDialog(folder->filePath(QStringLiteral("x")), [&](const Dialog& dialog) {
            // Has to live through the whole loop; it ends with this lambda, before the mode is
            // changed back.
            const kolvex::test::Unprivileged nobody;
            for (QLineEdit* box : {dialog.name, dialog.lookIn}) {
                // Each box has to bring exactly one message of its own, so the count starts again
                // for the second.
                messages.clear();
                dialog.enter(box, QStringLiteral("locked"));
                QTRY_COMPARE(messages.size(), std::size_t{1});
                QCOMPARE(messages[0].text, expected);
                QVERIFY(dialog.widget.isVisible());
                QCOMPARE(dialog.lookIn->text(), folder->path());
            }
        });
    ::chmod(native(locked).c_str(), 0700);
    QCOMPARE(chosen, std::nullopt);
}

void FileDialogTest::typedNamesAreCompleted() {
    make(QStringLiteral("zametki.txt"));
    make(QStringLiteral("zadachi.txt"));
    make(QStringLiteral("otchet.txt"));
    withDialog(folder->filePath(QStringLiteral("x")), [&](const Dialog& dialog) {
        dialog.name->setFocus();
        QTest::keyClicks(dialog.name, QStringLiteral("za"));
        QCompleter* completer = dialog.name->completer();
        QVERIFY(completer);
        QTRY_VERIFY(completer->popup()->isVisible());
        QStringList offered;
        // The completer hands out its matches one at a time, through its current row. otchet.txt
        // does not begin with "za" and must be missing.
        for (int row = 0; row < completer->completionCount(); ++row) {
            completer->setCurrentRow(row);
            offered << completer->currentCompletion();
        }
        QCOMPARE(offered, QStringList({"zadachi.txt", "zametki.txt"}));
        // While the popup is open it takes the keys, so they are sent to it and not to the box.
        // The first Down reaches zadachi.txt, the second zametki.txt.
        QTest::keyClick(completer->popup(), Qt::Key_Down);
        QTest::keyClick(completer->popup(), Qt::Key_Down);
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QTRY_COMPARE(dialog.name->text(), QStringLiteral("zametki.txt"));
    });
}

void FileDialogTest::everyNameShownWhole() {
    // A line break is legal in a file name. The list and the tooltip show it as \x0A so that the
    // name stays on one line, but the choice must hold the real byte, as the last check requires.
    const QByteArray twoLines = QFile::encodeName(folder->path()) + "/одна\nдве";
    const int fd = ::open(twoLines.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::close(fd), 0);
    const std::optional<std::string> chosen =
        withDialog(folder->filePath(QStringLiteral("x")), [&](const Dialog& dialog) {
            QCOMPARE(dialog.names(), QStringList({"home", "одна\\x0Aдве"}));
            QCOMPARE(dialog.view->model()->index(1, 0).data(Qt::ToolTipRole).toString(),
                     QStringLiteral("одна\\x0Aдве"));
            dialog.view->setFocus();
            // Row 0 is the home folder, so the file is row 1.
            dialog.view->setCurrentIndex(dialog.view->model()->index(1, 0));
            dialog.press(Qt::Key_Return);
            QTRY_VERIFY(!dialog.widget.isVisible());
        });
    QCOMPARE(chosen, std::optional<std::string>(twoLines.toStdString()));
}

// The home folder, the root, the user's folders and the desktop's bookmarks, and then the folder
// last used; a click goes there.
void FileDialogTest::places() {
    const QString marked = folder->filePath(QStringLiteral("закладка"));
    QVERIFY(QDir().mkpath(marked));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/Документы")));
    QVERIFY(QDir().mkpath(config + QStringLiteral("/gtk-3.0")));
    {
        // The inner block closes both files, and so writes them out, before the dialog reads them.
        QFile bookmarks(config + QStringLiteral("/gtk-3.0/bookmarks"));
        QVERIFY(bookmarks.open(QIODevice::WriteOnly));
        // A bookmark is a file URI, then a space and its label. The path is percent-encoded except
        // for its slashes, so the Cyrillic name also tests the decoding. The second bookmark leads
        // to a folder that does not exist.
        bookmarks.write("file://" + QFile::encodeName(marked).toPercentEncoding("/") +
                        " Мои бумаги\nfile:///nowhere/at/all\n");
        QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // The desktop entry points at the home folder itself, which already has a row, so no
        // desktop row may appear among the first four.
        dirs.write("# written by the desktop\nXDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n"
                   "XDG_DESKTOP_DIR=\"$HOME/\"\n");
    }
    // Joins each place's label and the path kept as bytes in its user data, so one comparison
    // covers both.
    const auto offered = [](const Dialog& dialog) {
        QStringList shown;
        for (int row = 0; row < dialog.places->count(); ++row) {
            const QListWidgetItem* item = dialog.places->item(row);
            shown << item->text() + QStringLiteral(" = ") +
                         QString::fromUtf8(item->data(Qt::UserRole).toByteArray());
        }
        return shown;
    };
    const std::optional<std::string> chosen =
        withDialog(folder->filePath(QStringLiteral("x")), [&](const Dialog& dialog) {
            QTRY_VERIFY(dialog.places->count() > 0);
            const QStringList shown = offered(dialog);
            // Only the first four rows are compared; what may come after them is left open.
            QCOMPARE(shown.mid(0, 4),
                     QStringList({"Домашняя папка = " + home, "Файловая система = /",
                                  "Документы = " + home + "/Документы", "Мои бумаги = " + marked}));
            // Row 3 is the bookmark. visualItemRect is in viewport coordinates, so the click goes
            // to the viewport.
            QTest::mouseClick(dialog.places->viewport(), Qt::LeftButton, Qt::NoModifier,
                              dialog.places->visualItemRect(dialog.places->item(3)).center());
            QTRY_COMPARE(dialog.lookIn->text(), marked);
            dialog.enter(dialog.name, QStringLiteral("new.txt"));
            QTRY_VERIFY(!dialog.widget.isVisible());
        });
    QCOMPARE(chosen, std::optional<std::string>(native(marked + QStringLiteral("/new.txt"))));
    withDialog(QString(), [&](const Dialog& dialog) {
        QTRY_VERIFY(dialog.places->count() > 0);
        // The folder last used is labelled with its full path, which tells it apart from the
        // bookmark to the same folder.
        QVERIFY2(offered(dialog).contains(marked + " = " + marked),
                 qPrintable(offered(dialog).join('\n')));
    });
}

// Drives mounted from a device, by the names of their folders; not the root again, nor the
// system's own file systems, nor a file mounted over a file.
void FileDialogTest::drivesFromTheMountTable() {
    const QString drive = folder->filePath(QStringLiteral("My Drive"));
    QVERIFY(QDir().mkpath(drive));
    const QString file = make(QStringLiteral("hosts"));
    QFile table(folder->filePath(QStringLiteral("mounts")));
    QVERIFY(table.open(QIODevice::WriteOnly));
    // Only /dev/sdb1 may add a place. The root is already listed, proc and tmpfs have no device
    // behind them, and the last line is mounted on a file. The table writes the space in "My
    // Drive" as the octal escape \040, which has to be decoded in both the name and the path.
    table.write("/dev/vda / ext4 rw 0 0\nproc /proc proc rw 0 0\ntmpfs " +
                QFile::encodeName(folder->path()) + " tmpfs rw 0 0\n/dev/sdb1 " +
                QFile::encodeName(folder->path()) + "/My\\040Drive vfat rw 0 0\n/dev/vda " +
                QFile::encodeName(file) + " ext4 rw 0 0\n");
    // findPlaces opens the table by its path, so what was written has to be flushed to disk first.
    table.close();
    QStringList found;
    for (const kolvex::ui::Place& place : kolvex::ui::findPlaces({native(table.fileName())})) {
        found << QString::fromStdString(place.name) + " = " + QString::fromStdString(place.path);
    }
    QCOMPARE(found, QStringList({"Домашняя папка = " + home, "Файловая система = /",
                                 "My Drive = " + drive}));
}

// Supplies main with a QApplication, which widgets need. The class has Q_OBJECT in a source file,
// so its generated moc code has to be included after it.
QTEST_MAIN(FileDialogTest)
#include "FileDialog_test.moc"
