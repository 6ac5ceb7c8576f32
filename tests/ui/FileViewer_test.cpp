/*
 * Exercises the file viewer and its text view through Qt Test: how bytes become text, and how
 * selecting, copying, finding, scrolling and failures behave. Whole-window tests write a file into
 * a temporary folder and hand their checks to viewWhileShown, which runs them while the modal
 * viewer is up and then closes it; view-only tests build a TextView directly. Messages reach
 * messages_ through a sink installed before each test. Large content comes from largeText, whose
 * lines take 101 bytes, so an offset divided by 101 is a line number. Where reading must stall, a
 * SlowFolder is closed and opened in step with the test.
 */
#include "runtime/CodePage.h"
#include "support/ShownMessage.h"
#include "support/SlowFolder.h"
#include "support/SparseFile.h"
#include "support/Unprivileged.h"
#include "ui/Centring.h"
#include "ui/FileQuery.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/viewer/FileViewer.h"
#include "ui/viewer/TextView.h"
#include "viewer/ShownCell.h"
#include "viewer/ViewedFile.h"
#include "viewer/ViewerDocument.h"
#include "words/Phrases.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using kolvex::ui::FileViewer;
using kolvex::ui::MainWindow;

namespace {

// The expected title is this text followed directly by the path as it was passed in, so the spaces
// around the dash count in the comparison.
const QString kCaptionPrefix = QStringLiteral("Norvane(R) Kolvex - ");

// Goes by the array's length, not by a terminator, so content with codes 0 in the middle reaches
// the view whole.
std::string bytes(const QByteArray& data) {
    return data.toStdString();
}

// Runs action, which should show the viewer; while it is up, hands it to inspect and then closes
// it. Returns whether a viewer was shown.
bool whileViewerShown(const std::function<void()>& action,
                      const std::function<void(FileViewer&)>& inspect) {
    // Set before inspect runs, so a check that fails inside inspect still leaves the viewer
    // counted as shown; Qt Test records the failure by itself.
    bool shown = false;
    // The timer has to be running before action starts: action may not return until the modal
    // viewer is closed, and the timer then fires inside the viewer's own event loop.
    QTimer timer;
    // Looked for until it shows: the file is opened off the window's thread first.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* viewer = qobject_cast<FileViewer*>(QApplication::activeModalWidget());
        if (viewer && viewer->isVisible()) {
            // Stopped before inspect runs. Checks that wait, such as QTRY_VERIFY, handle events
            // meanwhile, and a timer still running would enter inspect a second time.
            timer.stop();
            shown = true;
            inspect(*viewer);
            // A QVERIFY that fails in inspect returns from inspect only, so control comes back
            // here and the viewer is closed even then. Without the close a blocking action would
            // never return.
            viewer->close();
        }
    });
    timer.start(5);
    action();
    // The main window's click returns at once; its viewer comes once the file is open.
    static_cast<void>(QTest::qWaitFor(
        [&] { return shown && QApplication::activeModalWidget() == nullptr; }, 10000));
    // If no viewer comes, the wait above runs its full ten seconds before false is returned. A
    // test that expects a message instead of a viewer takes at least that long.
    return shown;
}

// Opens the viewer directly, without a main window around it. The path goes to the viewer
// unchanged, which the caption test depends on, and caller stays null unless a test compares
// something taken from the calling window.
bool viewWhileShown(const QString& path, const std::function<void(FileViewer&)>& inspect,
                    QWidget* caller = nullptr) {
    return whileViewerShown([&] { FileViewer::showFile(caller, path); }, inspect);
}

// Every named control of a window with whether it is enabled and the text it holds.
QStringList controlsOf(const QWidget& window) {
    QStringList controls;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        // A control without a name is skipped, since a difference in it could not be traced back
        // to anything in the window.
        if (control->objectName().isEmpty()) {
            continue;
        }
        QString text;
        if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
            text = edit->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            // QAbstractButton covers push buttons and check boxes alike. A control that is neither
            // an edit, a button nor a label keeps an empty text and is compared by its two states
            // alone.
            text = button->text();
        } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
            text = label->text();
        }
        // One string per control lets two snapshots be compared as lists, and a mismatch names the
        // control. An enabled, visible txtFile holding a.txt gives "txtFile + shown a.txt".
        controls.append(QStringLiteral("%1 %2 %3 %4")
                            .arg(control->objectName(), control->isEnabled() ? "+" : "-",
                                 control->isVisible() ? "shown" : "hidden", text));
    }
    return controls;
}

// Gives each view the same size, so that images grabbed from two of them can be compared pixel by
// pixel. The wait for exposure comes last because painting and grabbing need a window that is
// really up. The QVERIFY returns from this helper only: the calling test goes on after a failure.
void showAt(kolvex::ui::TextView& view, std::string content) {
    view.resize(300, 80);
    view.setContent(std::move(content));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

// A file opened for viewing as the viewer opens it, with its first block read.
std::unique_ptr<kolvex::ViewedFile> openedWithFirstBlock(const QString& path) {
    // The path is encoded to the bytes the file system uses, so names outside Latin letters work
    // as well.
    auto file = std::make_unique<kolvex::ViewedFile>(QFile::encodeName(path).toStdString());
    // Done here so that a test can close its SlowFolder afterwards and still have a first block to
    // show. Called after the folder is closed, this read would itself have to wait.
    file->piece(0);
    return file;
}

// Shows the file in view, its lines found on the indexer's thread from now on.
void showInView(kolvex::ui::TextView& view, std::unique_ptr<kolvex::ViewedFile> file) {
    // The file is handed over for good: the document takes it from the caller, and the view shares
    // the document. Tests that need the file afterwards have to go through the view.
    view.resize(300, 80);
    view.setDocument(std::make_shared<kolvex::ViewerDocument>(std::move(file)));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

// Whether the line is among those the view shows.
bool showsLine(const kolvex::ui::TextView& view, int line) {
    // The vertical scroll bar counts in lines, so its value is the number of the top line. The
    // integer division drops a row that is cut off at the bottom: with 75 pixels and lines of 16,
    // four rows count as shown.
    const int top = view.verticalScrollBar()->value();
    return line >= top && line < top + view.viewport()->height() / view.fontMetrics().lineSpacing();
}

// Where a click lands in the cell of that column and row.
std::function<QPoint(int, int)> cellsOf(const kolvex::ui::TextView& view) {
    const int lineHeight = view.fontMetrics().lineSpacing();
    // Kept as a fraction, because rounding would add up along the line. At 7.2 pixels a character,
    // column 20 starts at 144; a width rounded to 7 would put it at 140, almost a cell too far
    // left.
    const qreal charWidth = QFontMetricsF(view.font()).horizontalAdvance(QLatin1Char('0'));
    // Both numbers are captured by value, so the returned function does not refer to the view.
    // Columns and rows count from the top left of the viewport, not of the text: in a scrolled
    // view, cell (0, 0) is the first one in sight. The extra 1 and 2 pixels keep the point inside
    // the cell and off its edge.
    return [lineHeight, charWidth](int column, int row) {
        return QPoint(static_cast<int>(column * charWidth + 1), row * lineHeight + 2);
    };
}

kolvex::ui::TextView& textArea(FileViewer& viewer) {
    // Looked up by object name, so renaming the view in the window breaks the tests that use this
    // helper. The reference is good only while the viewer lives, that is, inside inspect.
    auto* view = viewer.findChild<kolvex::ui::TextView*>(QStringLiteral("rtfView"));
    Q_ASSERT(view);
    return *view;
}

// The file is closed when this function returns, so what was written is there for whoever opens
// the path next. A failed check returns from here only, and the calling test then goes on to fail
// on the file itself.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// A file larger than the viewer holds whole, so that it is read block by block: lines of 99
// letters and a CR LF, with Windows-1251 words here and there, a code 0 at 10 and at 6000.
QByteArray largeText() {
    QByteArray content;
    content.reserve(static_cast<qsizetype>(kolvex::ViewedFile::kWholeLimit) + (1 << 20));
    for (int line = 0;
         content.size() < static_cast<qsizetype>(kolvex::ViewedFile::kWholeLimit) + (1 << 20);
         ++line) {
        QByteArray text = QByteArray::number(line).rightJustified(8, '0') + ' ';
        while (text.size() < 99) {
            text += line % 3 == 0 ? QByteArray("\xf1\xeb\xee\xe2\xee ") : QByteArray("word ");
        }
        text.truncate(99);
        content += text + "\r\n";
    }
    content[10] = '\0';
    content[6000] = '\0';
    return content;
}

// What copying the view text of content from start to end puts on the clipboard.
QString copiedText(const QByteArray& content, qsizetype start, qsizetype end) {
    QString text;
    for (qsizetype i = start; i < end; ++i) {
        const auto code = static_cast<unsigned char>(content[i]);
        // Restates the viewer's rule independently: a code 0 with an index below 5000 reads as 1,
        // a later one stays 0. One byte gives one character, so offsets into content serve as
        // offsets into the copied text too, and line ends are copied as they stand in the file.
        text +=
            QChar(static_cast<char16_t>(code == 0 && i < 5000 ? 1 : kolvex::fromWindows1251(code)));
    }
    return text;
}

// Runs inspect on the context menu that a right click on view opens, then closes the menu.
void withContextMenu(kolvex::ui::TextView& view, const std::function<void(QMenu&)>& inspect) {
    // Queued before the event is sent, because the menu is expected to run an event loop of its
    // own inside sendEvent, and the timer fires there. inspect is captured by reference, so it has
    // to run before this function returns; the close at the end is what lets sendEvent return.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        inspect(*menu);
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view.viewport(), &event);
}

// Compares the whole text, so a mnemonic or shortcut added to a menu entry makes it unfindable
// here. Submenus are not searched. Returns null when nothing matches; callers check that before
// the first use or rely on an earlier check of the same entry.
QAction* action(QMenu& menu, const QString& text) {
    for (QAction* candidate : menu.actions()) {
        if (candidate->text() == text) {
            return candidate;
        }
    }
    return nullptr;
}

} // namespace

// Qt Test runs each private slot as a test, with init before and cleanup after each data row. A
// slot whose name ends in _data only fills the table that the slot of the same name without the
// ending reads through QFETCH, one run for each row.
class FileViewerTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Rows share one test object, so a message left from the row before would spoil the
        // counts.
        messages_.clear();
        kolvex::ui::setMessageSink([this](const QMessageBox& box) {
            messages_.emplace_back(box);
            // Taken at the moment of the message, since the override pointer may be gone by the
            // time the test can look. It is not reset between tests: it means something only once
            // a message has come, which is why expectOnlyTheMessage counts the messages first.
            pointerAtMessage_ = QApplication::overrideCursor() != nullptr;
        });
    }

    // The sink captures this test object, so it is taken out again and cannot be called once the
    // object is gone.
    void cleanup() { kolvex::ui::setMessageSink({}); }

    void viewText_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected");
        // These put the next byte at index 4999 and at index 5000. The row names count from 1, so
        // "code 0 at 5000" is index 4999, the last one that is replaced.
        const QByteArray x4999(4999, 'x');
        const QByteArray x5000(5000, 'x');
        // The arrays that hold codes 0 are built with an explicit length; without it the literal
        // would end at its first 0.
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("codes 0 within the first 5000 only")
            << QByteArray("\0a\0\0\1\2\xff", 7) << QByteArray("\1a\1\1\1\2\xff", 7);
        QTest::newRow("code 0 at 5000 and at 5001")
            << x4999 + QByteArray("\0\0y\0", 4) << x4999 + QByteArray("\1\0y\0", 4);
        QTest::newRow("first code 0 beyond 5000")
            << x5000 + QByteArray("\0x\0", 3) << x5000 + QByteArray("\0x\0", 3);
    }

    void viewText() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("content.bin"));
        writeFile(path, content);
        // Reads through ViewedFile alone, without a window, so a failure here points at the
        // reading and not at the drawing. The text is a view and not a copy of its own, so the
        // file object has to stay alive until the comparison is done.
        kolvex::ViewedFile viewed(QFile::encodeName(path).toStdString());
        const std::string_view text = viewed.piece(0);
        QCOMPARE(QByteArray(text.data(), static_cast<qsizetype>(text.size())), expected);
    }

    void shownText_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("lines");
        // Empty content still counts as one line, and a line end at the very end opens one more.
        // The cases with a final line end in the tests of large files build on this: their line
        // count is the number of line feeds plus one.
        QTest::newRow("empty") << QByteArray() << QString() << 1;
        QTest::newRow("CR LF, LF and CR end lines")
            << QByteArray("a\r\nb\nc\rd") << QStringLiteral("a\nb\nc\nd") << 4;
        // A CR pairs with the LF that directly follows it and with nothing else, so CR CR LF makes
        // two line ends and three lines.
        QTest::newRow("CR then CR LF") << QByteArray("\r\r\n") << QStringLiteral("\n\n") << 3;
        QTest::newRow("a final line end starts an empty line")
            << QByteArray("a\n") << QStringLiteral("a\n") << 2;
        QTest::newRow("control codes as their caret letters")
            << QByteArray("\0\1\x1b\x7f", 4) << QStringLiteral("@A[?") << 1;
        QTest::newRow("tab stays") << QByteArray("a\tb") << QStringLiteral("a\tb") << 1;
        QTest::newRow("Windows-1251") << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2 \x88\xb9\x98")
                                      << QStringLiteral("Привет €№\uFFFD") << 1;
    }

    void shownText() {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QFETCH(int, lines);
        kolvex::ui::TextView view;
        // setContent takes the bytes as they are: the row with control codes expects @ for code 0,
        // where a file opened for viewing would have that code replaced by 1 and show A.
        view.setContent(bytes(content));
        QCOMPARE(view.text(), expected);
        QCOMPARE(view.lineCount(), lines);
    }

    void cells_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("inverted");
        // The letter of a control code is the code with bit 0x40 flipped: 0 gives 0x40, the @;
        // 0x1b gives 0x5b, the [; and delete, 0x7f, gives 0x3f, the question mark. Code 31 and the
        // space sit on either side of the border between inverted and plain cells.
        QTest::newRow("code 0") << 0 << "@" << true;
        QTest::newRow("code 1") << 1 << "A" << true;
        QTest::newRow("escape") << 0x1b << "[" << true;
        QTest::newRow("code 31") << 0x1f << "_" << true;
        QTest::newRow("delete") << 0x7f << "?" << true;
        QTest::newRow("space") << 0x20 << " " << false;
        QTest::newRow("letter") << int{'A'} << "A" << false;
        QTest::newRow("Windows-1251") << 0xcf << QStringLiteral("П") << false;
        // Windows-1251 assigns no character to 0x98, so the replacement character stands in, and
        // the cell is not inverted, as it is no control code.
        QTest::newRow("unassigned code") << 0x98 << QStringLiteral("\uFFFD") << false;
    }

    void cells() {
        QFETCH(int, code);
        QFETCH(QString, character);
        QFETCH(bool, inverted);
        const kolvex::ShownCell cell = kolvex::shownCell(static_cast<unsigned char>(code));
        QCOMPARE(QString(QChar(cell.character)), character);
        QCOMPARE(cell.inverted, inverted);
    }

    // An inverted cell is drawn as its letter in the background's colour on a cell filled with
    // the text's colour: unlike the letter itself, it is mostly of the text's colour.
    void controlCodesDrawAsInvertedCells_data() {
        QTest::addColumn<int>("code");
        for (const int code : {0, 1, 0x1b, 0x7f}) {
            QTest::addRow("code %d", code) << code;
        }
    }

    void controlCodesDrawAsInvertedCells() {
        QFETCH(int, code);
        const kolvex::ShownCell cell = kolvex::shownCell(static_cast<unsigned char>(code));
        // Checked first, because the pixel counts below mean something only for a cell that is
        // meant to be inverted.
        QVERIFY(cell.inverted);
        // Draws content in a fresh view and counts the pixels of the first row that have exactly
        // the text's colour. Edge pixels blended by font smoothing do not match and are left out,
        // for both drawings alike.
        const auto textColoured = [](const std::string& content) {
            kolvex::ui::TextView view;
            showAt(view, content);
            const QImage image =
                view.viewport()
                    ->grab(QRect(0, 0, view.viewport()->width(), view.fontMetrics().lineSpacing()))
                    .toImage();
            const QRgb text = view.palette().text().color().rgb();
            int count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    count += image.pixel(x, y) == text ? 1 : 0;
                }
            }
            return count;
        };
        // The same letter is drawn twice, once as a control code and once as itself, so the shape
        // cancels out and the difference comes from the filled cell.
        const int control = textColoured(std::string(1, static_cast<char>(code)));
        const int letter = textColoured(std::string(1, static_cast<char>(cell.character)));
        // At least one whole column of the line's height, and far more than the bare letter.
        const int lineHeight =
            QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).lineSpacing();
        // The first condition guards against a bare letter with hardly any exact pixels: with 0
        // for the letter, a single stray pixel would satisfy the second condition alone.
        QVERIFY2(control >= lineHeight && control > 2 * letter,
                 qPrintable(QStringLiteral("%1 against %2").arg(control).arg(letter)));
    }

    // Drawing converts only what is in sight. Scrolled to the end of a long line, the view must
    // draw what an unscrolled view draws for the same columns with the tabs spelt out as spaces.
    void paintsTheEndOfALongLine_data() {
        QTest::addColumn<QByteArray>("line");
        // 1048576 is a multiple of 8, so in the row with tabs the first tab fills eight whole
        // columns. The second comes after "end", at column 3 of its stop, and fills five.
        const QByteArray xs(1 << 20, 'x');
        QTest::newRow("no tab") << xs + QByteArray("end\x01", 4);
        QTest::newRow("tabs") << xs + QByteArray("\tend\tz\0", 7);
        // The two rows differ by one column, 800002 against 800003, so at the same width the
        // scrolled view starts one column later in the second. At most one of them can start
        // exactly on a tab stop; the other starts inside a tab.
        QTest::newRow("view starts inside a tab, 1") << QByteArray(100000, '\t') + "ab";
        QTest::newRow("view starts inside a tab, 2") << QByteArray(100000, '\t') + "abc";
    }

    void paintsTheEndOfALongLine() {
        QFETCH(QByteArray, line);
        kolvex::ui::TextView scrolled;
        showAt(scrolled, bytes(line));
        QScrollBar& bar = *scrolled.horizontalScrollBar();
        bar.setValue(bar.maximum());
        // Proves that the view really scrolled; an unscrolled view would make the comparison below
        // say nothing about the end of the line.
        QVERIFY(bar.value() > 100000);

        std::string spelt;
        for (const char c : line) {
            // A tab runs to the next multiple of 8 columns, counted from the start of the line:
            // after 3 columns it becomes 5 spaces, and on a stop it becomes 8, never none. The
            // spelling has to be done before the cut below, since the widths depend on the columns
            // to the left.
            spelt += c == '\t' ? std::string(8 - spelt.size() % 8, ' ') : std::string(1, c);
        }
        kolvex::ui::TextView reference;
        // The horizontal scroll bar counts in columns, and with the tabs spelt out one column is
        // one character, so its value serves directly as the index to cut at.
        showAt(reference, spelt.substr(static_cast<std::size_t>(bar.value())));
        // The rest fits the width, so the scrolled view does stand at its end and both images
        // cover the same columns.
        QCOMPARE(reference.horizontalScrollBar()->maximum(), 0);

        const int lineHeight = scrolled.fontMetrics().lineSpacing();
        const auto firstLine = [&](kolvex::ui::TextView& view) {
            return view.viewport()
                ->grab(QRect(0, 0, view.viewport()->width(), lineHeight))
                .toImage();
        };
        const QImage expected = firstLine(reference);
        QCOMPARE(firstLine(scrolled), expected);
        // Two empty images would match as well. The blank view shows that the expected image has
        // something drawn in it.
        kolvex::ui::TextView blank;
        showAt(blank, {});
        QVERIFY(firstLine(blank) != expected);
    }

    void showsASealedFileLineByLine() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sealed.txt"));
        // Viewed as a copy in the temporary folder, so the test data itself is never opened by the
        // viewer.
        QVERIFY(QFile::copy(QStringLiteral(KOLVEX_TEST_DATA "/viewer.sealed"), path));
        QWidget caller;
        // An icon of its own makes the later comparison of cache keys meaningful: equal keys show
        // that the viewer took its icon from the caller.
        QPixmap picture(32, 32);
        picture.fill(Qt::red);
        caller.setWindowIcon(QIcon(picture));
        const bool shown = viewWhileShown(
            path,
            [&](FileViewer& viewer) {
                const kolvex::ui::TextView& view = textArea(viewer);
                QCOMPARE(view.lineCount(), 40);
                QCOMPARE(view.lineText(0), QStringLiteral("[Kolvex]B=log?_d@bKpiFX["));
                QCOMPARE(view.lineText(1), QStringLiteral("RSxEK>j@LkILl@x^jbLn=ayqImLor<HVOqZCc<"
                                                          "ksp<zXLJVDdXuJMYRmIPaSkhdBNA<tVE"));
                // The lines in between are checked by their length alone. The last line, number
                // 39, is empty because the text ends with a line end.
                for (int line = 2; line < 38; ++line) {
                    QCOMPARE(view.lineText(line).size(), 70);
                }
                QCOMPARE(view.lineText(38), QStringLiteral("fSsZjW=>Yk_NR]@IOAxxpm@in_lM[IZnMqV`"
                                                           "FXaaPGWEIksYEgCHVACiF]mQR=bk"));
                QCOMPARE(view.lineText(39), QString());
                QVERIFY(viewer.isModal());
                QCOMPARE(viewer.size(), QSize(482, 249));
                QCOMPARE(view.geometry(), viewer.rect());
                QCOMPARE(viewer.windowIcon().cacheKey(), caller.windowIcon().cacheKey());
                // The viewer is up and ready at this point, so no override pointer from the
                // opening may be left.
                QCOMPARE(QApplication::overrideCursor(), nullptr);
                const QRect screen = viewer.screen()->geometry();
                const QRect frame = viewer.frameGeometry();
                // The frame is centred, not the client area, and against the whole screen rather
                // than the part that panels leave free. The rounding of an odd remainder is left
                // to centredEdge, so that the test follows the same rule.
                QCOMPARE(frame.topLeft(),
                         screen.topLeft() +
                             QPoint(kolvex::ui::centredEdge(screen.width(), frame.width()),
                                    kolvex::ui::centredEdge(screen.height(), frame.height())));
            },
            &caller);
        QVERIFY(shown);
        QVERIFY(messages_.empty());
    }

    // Codes 0 from position 5000 on: the one at 5000 is replaced, the later one is shown as it
    // is, and the text goes on after it.
    void showsTheWholeFilePastACodeZero() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zeros.bin"));
        writeFile(path, QByteArray(4999, 'x') + QByteArray("\0\0tail", 6));
        const bool shown = viewWhileShown(path, [](FileViewer& viewer) {
            // The 4999 letters put the first code 0 at index 4999, where it becomes 1 and shows as
            // A. The next one, at index 5000, stays 0 and shows as @. The tail after it shows that
            // a code 0 does not end the text.
            QCOMPARE(textArea(viewer).text(), QString(4999, u'x') + QStringLiteral("A@tail"));
        });
        QVERIFY(shown);
    }

    void closingTheViewerLeavesTheMainWindowAsItWas() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("plain.txt"));
        writeFile(path, "plain text");
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.findChild<QLineEdit*>(QStringLiteral("txtFile"))->setText(path);
        // Filled in so that the fields hold something that could get lost; the snapshot below
        // includes their texts.
        window.findChild<QLineEdit*>(QStringLiteral("txtPassword1"))->setText(QStringLiteral("pw"));
        window.findChild<QLineEdit*>(QStringLiteral("txtPassword2"))->setText(QStringLiteral("pw"));
        auto* viewButton = window.findChild<QPushButton*>(QStringLiteral("cmdView"));
        QVERIFY(viewButton);
        // The button is waited for, not assumed: a click on a disabled button does nothing, and
        // the test would then fail for want of a viewer.
        QTRY_VERIFY(viewButton->isEnabled());
        const QStringList before = controlsOf(window);

        const bool shown =
            whileViewerShown([&] { QTest::mouseClick(viewButton, Qt::LeftButton); },
                             [&](FileViewer& viewer) {
                                 QCOMPARE(textArea(viewer).text(), QStringLiteral("plain text"));
                                 QCOMPARE(viewer.parentWidget(), &window);
                             });
        QVERIFY(shown);
        // Compares every named control by state and text with the snapshot taken just before the
        // click.
        QCOMPARE(controlsOf(window), before);
        // "plain text" is 10 bytes long, so the size shows that viewing did not lengthen or cut
        // the file.
        QCOMPARE(QFile(path).size(), qint64{10});
    }

    void captionIsThePrefixAndThePath_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("plain.txt");
        QTest::newRow("spaces and Cyrillic") << QStringLiteral("Мой  файл.txt");
        // The path is used as typed: the caption has to keep the dot and the doubled slash,
        // although the shorter path leads to the same file.
        QTest::newRow("as typed, not cleaned") << QStringLiteral(".//plain.txt");
        // Qt treats [*] in a widget's title as the place for its modified mark and takes it out,
        // so a path that contains it needs care to reach the title whole.
        QTest::newRow("a title placeholder") << QStringLiteral("a[*]b.txt");
    }

    void captionIsThePrefixAndThePath() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.path() + QLatin1Char('/') + name;
        writeFile(path, "text");
        const bool shown = viewWhileShown(path, [&](FileViewer& viewer) {
            // Asks the native window for its title and not the widget: the widget returns the text
            // as it was set, while the native window has what is left after Qt has dealt with the
            // placeholder.
            QCOMPARE(viewer.windowHandle()->title(), kCaptionPrefix + path);
        });
        QVERIFY(shown);
    }

    void unreadablePathIsReported_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QStringLiteral("missing.txt")
                                 << QStringLiteral("файл или папка не найдены");
        // An empty name stands for the temporary folder itself, so that the viewer is asked to
        // open a folder.
        QTest::newRow("folder") << QString() << QStringLiteral("это папка, а не файл");
    }

    void unreadablePathIsReported() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = name.isEmpty() ? dir.path() : dir.filePath(name);
        expectOnlyTheMessage(path, QStringLiteral("открыть"), reason);
    }

    void fileWithoutReadPermissionIsReported() {
        QTemporaryDir dir;
        // Execute permission for others lets another user pass through the folder. Otherwise the
        // refusal could come from the folder, and the test would not be about the file.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner |
                                                      QFileDevice::ExeOther));
        const QString path = dir.filePath(QStringLiteral("locked.txt"));
        writeFile(path, "secret");
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        // Held to the end of the test, so that both the probe and the viewer's own opening run
        // under it.
        const kolvex::test::Unprivileged nobody;
        // Asks the system directly whether reading is refused, apart from the code under test. If
        // the file opens all the same, permissions do not bind this user and the case cannot be
        // set up, so it is skipped instead of failing.
        if (const int probe = ::open(QFile::encodeName(path).constData(), O_RDONLY); probe >= 0) {
            ::close(probe);
            QSKIP("the file stays readable to this user: cannot make the read fail");
        }
        expectOnlyTheMessage(path, QStringLiteral("открыть"), QStringLiteral("нет доступа"));
    }

    // A file larger than the memory the process may take is shown all the same: it is read as
    // it is looked at, not held.
    void fileLargerThanMemoryIsShown() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("an address limit cannot be set under the address sanitizer");
#else
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QSKIP("the child would share the parent's X11 connection; this case runs offscreen");
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.bin"));
        // Sparse, so the 8 GiB take hardly any disk space and read as codes 0.
        QVERIFY(kolvex::test::makeSparseFile(QFile::encodeName(path).toStdString(),
                                             std::uint64_t{8} << 30));
        // The limit is set in a child because it holds for a whole process and would stay in force
        // for the tests that follow. The child reports through its exit code: 0 for success, 1 for
        // a failed check, 2 when the limit could not be set.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            alarm(30); // a viewer left open here would wait for ever
            // 4 GiB of address space, half the size of the file: neither reading nor mapping the
            // file whole could succeed under it.
            const rlimit limit{rlim_t{1} << 32, rlim_t{1} << 32};
            if (setrlimit(RLIMIT_AS, &limit) != 0) {
                _exit(2);
            }
            bool firstLine = false;
            const bool shown = viewWhileShown(path, [&](FileViewer& viewer) {
                kolvex::ui::TextView& view = textArea(viewer);
                // Four codes across the border: the indexes 4998 and 4999 are copied as 1, 5000
                // and 5001 as 0. That tells in one copy that the content was read and that the
                // rule of the first 5000 holds.
                view.select(4998, 5002);
                view.copy();
                firstLine = view.file().size() == std::uint64_t{8} << 30 &&
                            QApplication::clipboard()->text() ==
                                QString(2, QChar(1)) + QString(2, QChar(0));
            });
            // Leaves without running destructors or exit handlers. A normal return would remove
            // the temporary folder, which belongs to the parent, and carry on with the remaining
            // tests in the child.
            _exit(shown && firstLine && messages_.empty() ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // False when a signal ended the child, as the alarm does after 30 seconds, so a viewer
        // that hangs is reported as a failure here.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
#endif
    }

    // A selection across the blocks that the view reads copies the view text's Windows-1251
    // characters, code 1 where a code 0 among the first 5000 bytes stands; the scroll bar has
    // grown to every line once they are found.
    void copiesASelectionAcrossBlocks() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.txt"));
        const QByteArray content = largeText();
        writeFile(path, content);
        const qsizetype block = kolvex::ViewedFile::kBlockSize;
        const bool shown = viewWhileShown(path, [&](FileViewer& viewer) {
            kolvex::ui::TextView& view = textArea(viewer);
            QTRY_VERIFY(view.linesComplete());
            // The content ends with a line end, which starts one more, empty line.
            QCOMPARE(view.lineCount(), content.count('\n') + 1);
            const auto rows = [&] {
                return view.viewport()->height() / view.fontMetrics().lineSpacing();
            };
            // Waited for separately from linesComplete, since the scroll bar is brought up to date
            // later than the lines. Its maximum is the top line at which the last line is just in
            // sight.
            QTRY_COMPARE(view.verticalScrollBar()->maximum(), view.lineCount() - rows());

            // The first range starts 100 bytes before the end of the first block and ends 50 bytes
            // into the fourth, so it joins two partial blocks with two whole ones. The second
            // takes in the codes 0 at 10 and 6000, one on each side of the limit. Both pairs need
            // the same type for the list to be deduced, hence the spelt-out qsizetype.
            for (const auto& [start, end] : {std::pair{block - 100, 3 * block + 50},
                                             std::pair{qsizetype{0}, qsizetype{7000}}}) {
                view.select(static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end));
                QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
                QTRY_COMPARE(QApplication::clipboard()->text(), copiedText(content, start, end));
            }
            QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
            QCOMPARE(view.selectionStart(), 0u);
            QCOMPARE(view.selectionEnd(), static_cast<std::uint64_t>(content.size()));
            QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
            QTRY_VERIFY(QApplication::clipboard()->text() ==
                        copiedText(content, 0, content.size()));
        });
        QVERIFY(shown);
        QVERIFY(messages_.empty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is read again to show that viewing and copying left its bytes alone.
        QVERIFY(file.readAll() == content);
    }

    // Mouse, Shift with the movement keys and the context menu select; what they select is what
    // is copied.
    void selectsWithMouseKeysAndMenu() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lines.txt"));
        // The offsets used below: the CR LF stands at 10 and 11, "second" starts at 12, the tab is
        // at 18, "third" starts at 24, the lone CR is at 34, "last" starts at 35, and the text
        // ends at 39.
        writeFile(path, "first line\r\nsecond\tline\nthird line\rlast");
        const bool shown = viewWhileShown(path, [&](FileViewer& viewer) {
            kolvex::ui::TextView& view = textArea(viewer);
            const auto cell = cellsOf(view);
            // Cell (6, 0) is offset 6, the start of "line", and cell (3, 1) is offset 15. The
            // selection ends before the cell where the button is released, so "sec" comes without
            // the o. The CR LF is copied as it stands in the file.
            QTest::mousePress(view.viewport(), Qt::LeftButton, {}, cell(6, 0));
            QTest::mouseMove(view.viewport(), cell(3, 1));
            QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, cell(3, 1));
            view.copy();
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("line\r\nsec"));

            // A cell of the tab counts as the tab.
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell(7, 1));
            // The tab starts at column 6 and reaches to column 8. A click on column 7 puts the
            // caret at the tab's start, so Down lands on column 6 of "third line", just before the
            // l, and Right then takes that letter in.
            QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
            QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
            view.copy();
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\tline\nthird l"));
            // End goes to offset 34 and Right steps over the lone CR to 35, the start of the last
            // line. Down has no line to go to from there and takes the caret to the end of the
            // text, 39.
            QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
            QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
            view.copy();
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("\tline\nthird line\rlast"));
            // The anchor stays at the tab, offset 18, while the caret crosses it to 0, so the
            // selection now lies on the other side of the anchor. Left at the very start then
            // changes nothing.
            QTest::keyClick(&view, Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier);
            QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
            view.copy();
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("first line\r\nsecond"));

            // Ctrl+Home and Ctrl+End take the caret along: Shift with them then selects from
            // there, whatever was clicked before.
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell(3, 1));
            QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
            QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
            QCOMPARE(view.selectionStart(), 0u);
            QCOMPARE(view.selectionEnd(), 39u);
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell(3, 1));
            QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
            QCOMPARE(view.selectionStart(), 38u);
            QCOMPARE(view.selectionEnd(), 39u);

            // Right of a line's end is its end, and a CR LF is one step.
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell(20, 0));
            QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
            QCOMPARE(view.selectionStart(), 10u);
            QCOMPARE(view.selectionEnd(), 12u);
            // Right goes on to 13; the first Left returns to 12, and the second takes the whole CR
            // LF back to 10, where the selection is empty again.
            QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
            QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
            QCOMPARE(view.selectionEnd() - view.selectionStart(), 0u);

            // A plain click leaves nothing selected, which is the state in which the menu has to
            // offer Copy as disabled.
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cell(2, 0));
            withContextMenu(view, [](QMenu& menu) {
                QVERIFY(action(menu, QStringLiteral("Копировать")));
                QVERIFY(!action(menu, QStringLiteral("Копировать"))->isEnabled());
                action(menu, QStringLiteral("Выделить всё"))->trigger();
            });
            QCOMPARE(view.selectionEnd() - view.selectionStart(), 39u);
            // Emptied so that the text found afterwards can come only from the menu's Copy.
            QApplication::clipboard()->clear();
            withContextMenu(view, [](QMenu& menu) {
                QVERIFY(action(menu, QStringLiteral("Копировать"))->isEnabled());
                action(menu, QStringLiteral("Копировать"))->trigger();
            });
            QCOMPARE(QApplication::clipboard()->text(),
                     QStringLiteral("first line\r\nsecond\tline\nthird line\rlast"));
        });
        QVERIFY(shown);
    }

    // What is selected, by the mouse, by keys or all at once, is also the primary selection that
    // a middle click pastes elsewhere; the clipboard is left to Ctrl+C.
    void selectionGoesToThePrimarySelection() {
        if (!QApplication::clipboard()->supportsSelection()) {
            QSKIP("this platform has no primary selection; the run on X11 has");
        }
        kolvex::ui::TextView view;
        showAt(view, "first line\nsecond line");
        // Puts a known text on the clipboard. The last check finds it unchanged, which shows that
        // selecting alone did not touch the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("clipboard"));
        const auto cell = cellsOf(view);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, cell(6, 0));
        QTest::mouseMove(view.viewport(), cell(3, 1));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, cell(3, 1));
        // Waited for, as the primary selection need not be set by the time the release of the
        // button has been handled.
        QTRY_COMPARE(QApplication::clipboard()->text(QClipboard::Selection),
                     QStringLiteral("line\nsec"));
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::clipboard()->text(QClipboard::Selection),
                     QStringLiteral("line\nseco"));
        view.selectAll();
        QTRY_COMPARE(QApplication::clipboard()->text(QClipboard::Selection),
                     QStringLiteral("first line\nsecond line"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("clipboard"));
    }

    // Hundreds of MiB are not copied: a message says so, and the clipboard keeps what it held.
    void refusesToCopyAHugeSelection() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.bin"));
        // A sparse file stands for the large selection without writing 300 MiB to disk. The size
        // is well above the limit of 32 that the message names.
        QVERIFY(kolvex::test::makeSparseFile(QFile::encodeName(path).toStdString(),
                                             std::uint64_t{300} << 20));
        QApplication::clipboard()->setText(QStringLiteral("before"));
        const bool shown = viewWhileShown(path, [&](FileViewer& viewer) {
            kolvex::ui::TextView& view = textArea(viewer);
            QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        });
        QVERIFY(shown);
        // The old text is still there, so the refusal neither emptied the clipboard nor left part
        // of the selection on it.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(messages_.size(), std::size_t{1});
        QCOMPARE(messages_.front().text,
                 QStringLiteral("Выделено слишком много, чтобы скопировать: 300,0 МБ. "
                                "Скопировать можно не больше 32 МБ."));
        QCOMPARE(messages_.front().title, QStringLiteral("Norvane(R) Kolvex"));
        QVERIFY(messages_.front().isExclamation());
    }

    // Ctrl+F opens the bar; Enter, «Найти далее», F3 and Shift+F3 find matches of the text's
    // Windows-1251 codes in either case, across blocks, around the end, and select and show them.
    void findsTextInALargeFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.txt"));
        QByteArray content = largeText();
        const qsizetype block = kolvex::ViewedFile::kBlockSize;
        // The first match has three bytes on each side of a block border, the second two before
        // and four after it, so a search that took blocks one by one would miss both. The third
        // ends one character before the final CR LF. The replacements keep the length; as long as
        // they do not cover a line end, offset divided by 101 stays the line number.
        const QList<qsizetype> matches = {4 * block - 3, 6 * block - 2, content.size() - 9};
        content.replace(matches[0], 6, "\xcf\xf0\xe8\xe2\xe5\xf2"); // Привет
        content.replace(matches[1], 6, "\xef\xd0\xc8\xc2\xc5\xd2"); // пРИВЕТ
        content.replace(matches[2], 6, "\xcf\xd0\xc8\xc2\xc5\xd2"); // ПРИВЕТ
        writeFile(path, content);
        const bool shown = viewWhileShown(path, [&](FileViewer& viewer) {
            kolvex::ui::TextView& view = textArea(viewer);
            auto* bar = viewer.findChild<QWidget*>(QStringLiteral("fraFind"));
            auto* box = viewer.findChild<QLineEdit*>(QStringLiteral("txtFind"));
            auto* result = viewer.findChild<QLabel*>(QStringLiteral("lblFindResult"));
            auto* matchCase = viewer.findChild<QCheckBox*>(QStringLiteral("chkMatchCase"));
            auto* findNext = viewer.findChild<QPushButton*>(QStringLiteral("cmdFindNext"));
            QVERIFY(bar && box && result && matchCase && findNext);
            // The bar exists from the start and is merely hidden, so its controls can be found and
            // filled before it is opened.
            QVERIFY(!bar->isVisible());
            QCOMPARE(findNext->text(), QStringLiteral("Найти далее"));
            QCOMPARE(matchCase->text(), QStringLiteral("С учётом регистра"));
            viewer.activateWindow();
            // Keyboard focus needs an active window; without this wait the check that the box got
            // the focus could fail for want of activation.
            QVERIFY(QTest::qWaitForWindowActive(&viewer));
            view.setFocus();
            QTest::keyClick(&view, Qt::Key_F, Qt::ControlModifier);
            QVERIFY(bar->isVisible());
            QTRY_VERIFY(box->hasFocus());
            box->insert(QStringLiteral("привет")); // keyClicks takes Latin letters only
            auto* search = viewer.findChild<kolvex::ui::FileQuery*>(QStringLiteral("search"));
            auto* reading = view.findChild<kolvex::ui::FileQuery*>(QStringLiteral("blockReading"));
            QVERIFY(search && reading);
            // The search runs off the window's thread, and the scroll to its match may wait for a
            // block to be read: the match is shown once both have come. Empty when it is, else
            // what the view stands at instead.
            const auto selected = [&](qsizetype at) {
                const auto start = static_cast<std::uint64_t>(at);
                const int line = static_cast<int>(at / 101);
                const auto done = [&] {
                    // An empty result label is part of the condition, so a note left over from an
                    // earlier search cannot pass unnoticed. The match is six characters long.
                    return view.selectionStart() == start && view.selectionEnd() == start + 6 &&
                           showsLine(view, line) && result->text().isEmpty();
                };
                if (QTest::qWaitFor(done)) {
                    return QString();
                }
                return QStringLiteral("match at %1 on line %2; selected %3-%4, view from line %5 "
                                      "(maximum %6), result «%7», search %8, block reading %9")
                    .arg(at)
                    .arg(line)
                    .arg(view.selectionStart())
                    .arg(view.selectionEnd())
                    .arg(view.verticalScrollBar()->value())
                    .arg(view.verticalScrollBar()->maximum())
                    .arg(result->text(), search->pending() ? "pending" : "settled",
                         reading->pending() ? "pending" : "settled");
            };
            const auto selectAtEnd = [&] {
                view.select(static_cast<std::uint64_t>(content.size()),
                            static_cast<std::uint64_t>(content.size()));
            };
            // The order of these steps matters, since each search starts from the selection that
            // the one before left. The first three go forward through the matches, the fourth
            // wraps from the last to the first, and the fifth wraps back. The last two set their
            // own starting point at the end of the text.
            const std::vector<std::pair<std::function<void()>, qsizetype>> finds = {
                {[&] { QTest::keyClick(box, Qt::Key_Return); }, matches[0]},
                {[&] { QTest::mouseClick(findNext, Qt::LeftButton); }, matches[1]},
                {[&] { QTest::keyClick(&view, Qt::Key_F3); }, matches[2]},
                {[&] { QTest::keyClick(&view, Qt::Key_F3); }, matches[0]},
                {[&] { QTest::keyClick(&view, Qt::Key_F3, Qt::ShiftModifier); }, matches[2]},
                // From the very end, both ways.
                {[&] {
                     selectAtEnd();
                     QTest::keyClick(&view, Qt::Key_F3, Qt::ShiftModifier);
                 },
                 matches[2]},
                {[&] {
                     selectAtEnd();
                     QTest::keyClick(&view, Qt::Key_F3);
                 },
                 matches[0]},
            };
            for (const auto& [find, at] : finds) {
                find();
                const QString state = selected(at);
                QVERIFY2(state.isEmpty(), qPrintable(state));
            }

            // With case counted, "привет" in small letters matches none of the three spellings.
            // The selection stays on the first match, so a search without a result does not move
            // it.
            matchCase->setChecked(true);
            QTest::keyClick(&view, Qt::Key_F3);
            QTRY_COMPARE(result->text(), QStringLiteral("не найдено"));
            QCOMPARE(view.selectionStart(), static_cast<std::uint64_t>(matches[0]));
            box->setText(QStringLiteral("пРИВЕТ"));
            // Going back from the first match wraps to the end. The last match differs in case and
            // has to be passed over, so the second one is found.
            QTest::keyClick(&view, Qt::Key_F3, Qt::ShiftModifier);
            const QString state = selected(matches[1]);
            QVERIFY2(state.isEmpty(), qPrintable(state));
            // Windows-1251 has no codes for these letters, so no byte sequence can match them; the
            // answer has to be the ordinary one for no match. The label was seen empty just
            // before, so this text comes from the new search.
            box->setText(QStringLiteral("日本"));
            QTest::keyClick(&view, Qt::Key_F3);
            QTRY_COMPARE(result->text(), QStringLiteral("не найдено"));

            // Escape in the box closes the bar alone; the viewer itself has to stay open.
            QTest::keyClick(box, Qt::Key_Escape);
            QVERIFY(!bar->isVisible());
            QVERIFY(viewer.isVisible());
        });
        QVERIFY(shown);
        QVERIFY(messages_.empty());
    }

    // Painting and searching through a file system that does not answer: the viewer goes on
    // meanwhile and takes the answers when the file system comes back.
    void searchesOffTheWindowsThread() {
        QTemporaryDir dir;
        kolvex::test::SlowFolder share(dir.filePath(QStringLiteral("share")));
        QByteArray content = largeText();
        // Six bytes for six, within the last line and before its CR LF, so neither the size nor
        // the lines change. At the far end, the search has to get through the file before it finds
        // the word.
        content.replace(content.size() - 9, 6, "needle");
        const QString path = share.file(QStringLiteral("large.txt"), content);
        const bool shown = viewWhileShown(path, [&](FileViewer& viewer) {
            kolvex::ui::TextView& view = textArea(viewer);
            auto* box = viewer.findChild<QLineEdit*>(QStringLiteral("txtFind"));
            auto* search = viewer.findChild<kolvex::ui::FileQuery*>(QStringLiteral("search"));
            QVERIFY(box && search);
            // The bar stays closed: F3 takes the text to find from the box all the same.
            box->setText(QStringLiteral("needle"));
            viewer.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&viewer));
            view.setFocus();
            // The index has to be finished before the folder is closed, as it reads the file too
            // and would otherwise wait along with the rest.
            QTRY_VERIFY(view.linesComplete());
            // The scroll bar follows the lines found a moment later.
            const int lines = static_cast<int>(content.size() / 101);
            QTRY_VERIFY(view.verticalScrollBar()->maximum() > lines - 100);
            share.close(10);
            // Scrolled to a part not read yet: the paint leaves it blank and has it read.
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
            // Paints at once instead of at the next event, so the request for the missing block is
            // made before its state is checked.
            view.viewport()->repaint();
            QVERIFY(share.windowGoesOn());
            QVERIFY(
                view.findChild<kolvex::ui::FileQuery*>(QStringLiteral("blockReading"))->pending());
            QTest::keyClick(&view, Qt::Key_F3);
            QVERIFY(share.windowGoesOn());
            // Asked while the folder is still closed: a search already settled here would not have
            // depended on the file system.
            QVERIFY(search->pending());
            QCOMPARE(viewer.cursor().shape(), Qt::BusyCursor);
            share.open();
            // The match can come only after the folder is open again. The busy pointer has to be
            // gone by then, so it is checked without a wait.
            QTRY_COMPARE(view.selectionStart(), static_cast<std::uint64_t>(content.size() - 9));
            QCOMPARE(viewer.cursor().shape(), Qt::ArrowCursor);
            QTRY_VERIFY(
                !view.findChild<kolvex::ui::FileQuery*>(QStringLiteral("blockReading"))->pending());
        });
        QVERIFY(shown);
    }

    // A move, a match or Ctrl+End that needs a line the index has not found yet: the window goes
    // on meanwhile, waiting visibly, and each is done once the index gets there.
    void finishesWhatNeedsTheIndexOnceItIsThere_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("fromEnd");
        QTest::addColumn<int>("selectedFromEnd");
        // The first number is the distance of the selection's end from the end of the text, the
        // second that of its start. The start of -1 stands for offset 0, as the key extends the
        // selection from the start of the text.
        QTest::newRow("Shift+Ctrl+End")
            << int{Qt::Key_End} << int{Qt::ShiftModifier | Qt::ControlModifier} << 0 << -1;
        QTest::newRow("Ctrl+End") << int{Qt::Key_End} << int{Qt::ControlModifier} << 0 << 0;
        // Key 0 means that the selection is set directly: from size - 9 to size - 3, six
        // characters in the last line with text.
        QTest::newRow("a match near the end") << 0 << 0 << 3 << 9;
    }

    void finishesWhatNeedsTheIndexOnceItIsThere() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, fromEnd);
        QFETCH(int, selectedFromEnd);
        QTemporaryDir dir;
        kolvex::test::SlowFolder share(dir.filePath(QStringLiteral("share")));
        const QByteArray content = largeText();
        const auto size = static_cast<std::uint64_t>(content.size());
        const QString path = share.file(QStringLiteral("large.txt"), content);
        std::unique_ptr<kolvex::ViewedFile> file = openedWithFirstBlock(path);
        // The index's first read waits at the gate.
        share.close(10);
        kolvex::ui::TextView view;
        showInView(view, std::move(file));
        if (key != 0) {
            QTest::keyClick(&view, static_cast<Qt::Key>(key),
                            static_cast<Qt::KeyboardModifiers>(modifiers));
        } else {
            view.select(size - static_cast<std::uint64_t>(selectedFromEnd),
                        size - static_cast<std::uint64_t>(fromEnd));
        }
        QVERIFY(share.windowGoesOn());
        // Together with the check before it, this shows that the window went on while the index
        // was still held up, not that the index was already done.
        QVERIFY(!view.linesComplete());
        QCOMPARE(view.viewport()->cursor().shape(), Qt::BusyCursor);
        share.open();
        QTRY_VERIFY(view.linesComplete());
        // The selection is checked against offsets worked out from the size alone, so the row's
        // numbers are the single source for what was asked and what is expected.
        const std::uint64_t start =
            selectedFromEnd < 0 ? 0 : size - static_cast<std::uint64_t>(selectedFromEnd);
        const std::uint64_t end = size - static_cast<std::uint64_t>(fromEnd);
        QCOMPARE(view.selectionStart(), start);
        QCOMPARE(view.selectionEnd(), end);
        // The line of the selection's end shows.
        QTRY_VERIFY2(showsLine(view, static_cast<int>(end / 101)),
                     qPrintable(QString::number(view.verticalScrollBar()->value())));
        QTRY_COMPARE(view.viewport()->cursor().shape(), Qt::IBeamCursor);
    }

    // A resize keeps a view at the end only when the scroll bar's range is that of every line: a
    // view opened while the index still worked stood at the end of the few lines found, and was
    // taken to the end of the text by a resize that came before the scroll bar followed.
    void aResizeKeepsTheEndOnlyOfAllTheLines() {
        QTemporaryDir dir;
        kolvex::test::SlowFolder share(dir.filePath(QStringLiteral("share")));
        const QString path = share.file(QStringLiteral("large.txt"), largeText());
        std::unique_ptr<kolvex::ViewedFile> file = openedWithFirstBlock(path);
        QWidget window;
        window.resize(400, 300);
        // Owned by the window and without a layout, so the resizes below set its size exactly and
        // nothing else changes it.
        auto* view = new kolvex::ui::TextView(&window);
        view->resize(300, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The index's first read waits at the gate: one line is known, and the view is at its end.
        share.close(10);
        view->setDocument(std::make_shared<kolvex::ViewerDocument>(std::move(file)));
        QScrollBar* vertical = view->verticalScrollBar();
        // One known line fits the view, so the range is 0 to 0. The value 0 is then both the start
        // and the end, which is the ambiguity the test is about.
        QCOMPARE(vertical->maximum(), 0);
        share.open();
        // No event handled meanwhile, so that the scroll bar has not followed the lines found.
        while (!view->linesComplete()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        view->resize(300, 60);
        // The view was at the end of the lines known then, yet has to stay at the start: being at
        // the end of an outdated range is no wish to see the end of the text.
        QCOMPARE(vertical->value(), 0);
        // Once the range is that of every line, a view at the end stays there.
        QTRY_VERIFY(vertical->maximum() > 0);
        vertical->setValue(vertical->maximum());
        // A lower view shows fewer rows, so the maximum has to grow by the rows lost. The value
        // must follow it; staying at the old maximum would leave the last lines out of sight.
        const int taller = vertical->maximum();
        view->resize(300, 40);
        QVERIFY(vertical->maximum() > taller);
        QCOMPARE(vertical->value(), vertical->maximum());
    }

    // Copying a selection with parts never read: they are read off the window's thread, and the
    // clipboard gets the whole once they come.
    void copiesOffTheWindowsThread() {
        QTemporaryDir dir;
        kolvex::test::SlowFolder share(dir.filePath(QStringLiteral("share")));
        const QByteArray content = largeText();
        const QString path = share.file(QStringLiteral("large.txt"), content);
        kolvex::ui::TextView view;
        showInView(view, openedWithFirstBlock(path));
        // The lines are found while the folder is still open, so what is held up later is the
        // reading for the copy and not the index.
        QTRY_VERIFY(view.linesComplete());
        // A marker: while it is still on the clipboard, no partial copy has been put there.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        share.close(10);
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QVERIFY(share.windowGoesOn());
        QVERIFY(view.findChild<kolvex::ui::FileQuery*>(QStringLiteral("copying"))->pending());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        share.open();
        QTRY_VERIFY(QApplication::clipboard()->text() == copiedText(content, 0, content.size()));
    }

    // A match or a move into a part never read: the part is read off the window's thread, and
    // the view goes there once it comes.
    void movesIntoPartsNeverReadOffTheWindowsThread_data() {
        QTest::addColumn<QString>("move");
        QTest::newRow("a match") << QStringLiteral("match");
        QTest::newRow("Shift+Up from the end") << QStringLiteral("keys");
        QTest::newRow("a click") << QStringLiteral("click");
    }

    void movesIntoPartsNeverReadOffTheWindowsThread() {
        QFETCH(QString, move);
        const bool match = move == QStringLiteral("match");
        const bool click = move == QStringLiteral("click");
        QTemporaryDir dir;
        kolvex::test::SlowFolder share(dir.filePath(QStringLiteral("share")));
        const QByteArray content = largeText();
        const auto size = static_cast<std::uint64_t>(content.size());
        const QString path = share.file(QStringLiteral("large.txt"), content);
        kolvex::ui::TextView view;
        showInView(view, openedWithFirstBlock(path));
        QTRY_VERIFY(view.linesComplete());
        share.close(10);
        // A click in the first line wholly in block 5, at its eleventh cell.
        const std::uint64_t clicked = (5 * kolvex::ViewedFile::kBlockSize / 101 + 1) * 101 + 10;
        // For the keys, Ctrl+End puts the caret on the empty line after the last CR LF, and
        // Shift+Up takes it to the start of the line above, one line of 101 bytes earlier. A click
        // leaves start and end equal.
        const std::uint64_t start = match   ? 5 * kolvex::ViewedFile::kBlockSize + 10
                                    : click ? clicked
                                            : size - 101;
        const std::uint64_t end = match ? start + 6 : click ? start : size;
        if (match) {
            view.select(start, end);
        } else if (click) {
            // The scroll bar would cut the value down to its present maximum, so the range has to
            // reach the line first. The line is then the top one, and the click goes to row 0.
            QTRY_VERIFY(view.verticalScrollBar()->maximum() >= static_cast<int>(start / 101));
            view.verticalScrollBar()->setValue(static_cast<int>(start / 101));
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, cellsOf(view)(10, 0));
        } else {
            QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(&view, Qt::Key_Up, Qt::ShiftModifier);
        }
        QVERIFY(share.windowGoesOn());
        // The busy pointer marks a move that waits for its block. Its change back to the text
        // pointer, awaited below, is the sign that the selection and the scrolling can be checked.
        QCOMPARE(view.viewport()->cursor().shape(), Qt::BusyCursor);
        share.open();
        QTRY_COMPARE(view.viewport()->cursor().shape(), Qt::IBeamCursor);
        QCOMPARE(view.selectionStart(), start);
        QCOMPARE(view.selectionEnd(), end);
        QVERIFY2(showsLine(view, static_cast<int>(start / 101)),
                 qPrintable(QString::number(view.verticalScrollBar()->value())));
    }

    // One line far longer than the blocks the viewer keeps (50 MB of code 0, read as a hole at
    // memory speed, then a few words): a match at its end, Shift+End from its start, the scroll
    // bar at its end and a drag there each end, and the view shows the line's last cells.
    void worksAlongALineLongerThanWhatIsKept_data() {
        QTest::addColumn<QString>("action");
        for (const char* action : {"find", "Shift+End", "scroll bar", "drag"}) {
            QTest::newRow(action) << QString::fromLatin1(action);
        }
    }

    void worksAlongALineLongerThanWhatIsKept() {
        // Inside this test the name stands for the row's string and hides the helper that looks up
        // menu entries.
        QFETCH(QString, action);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("one-line.bin"));
        const QByteArray tail("a needle at the end");
        const qint64 size = qint64{50} * 1000 * 1000;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Growing an empty file leaves a hole that reads as codes 0. The words are written
            // right behind it, which brings the file to exactly 50,000,000 bytes, and the inner
            // block closes it before it is viewed.
            QVERIFY(file.resize(size - tail.size()));
            QVERIFY(file.seek(size - tail.size()));
            QCOMPARE(file.write(tail), tail.size());
        }
        const auto end = static_cast<std::uint64_t>(size);
        constexpr int kBound = 30000; // a bound on a wait, not a time asked for
        const bool shown = viewWhileShown(path, [&](FileViewer& viewer) {
            kolvex::ui::TextView& view = textArea(viewer);
            viewer.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&viewer));
            view.setFocus();
            QTRY_VERIFY_WITH_TIMEOUT(view.linesComplete(), kBound);
            QScrollBar& bar = *view.horizontalScrollBar();
            // Nothing in the file is a tab or a line end, so each byte takes one cell and columns
            // equal offsets. The maximum stays below the size by the columns in sight, for which
            // 1000 is a generous margin.
            QTRY_VERIFY_WITH_TIMEOUT(bar.maximum() > size - 1000, kBound);
            if (action == QStringLiteral("find")) {
                viewer.findChild<QLineEdit*>(QStringLiteral("txtFind"))
                    ->setText(QStringLiteral("needle"));
                QTest::keyClick(&view, Qt::Key_F3);
                // The tail is 19 bytes long and the word starts at its third, so the match is
                // expected at 50,000,000 - 19 + 2 = 49,999,983.
                const auto at = end - static_cast<std::uint64_t>(tail.size()) + 2;
                QTRY_COMPARE_WITH_TIMEOUT(view.selectionStart(), at, kBound);
                QCOMPARE(view.selectionEnd(), at + 6);
                QTRY_VERIFY_WITH_TIMEOUT(view.shownRow(0).contains(QStringLiteral("needle")),
                                         kBound);
                QCOMPARE(viewer.findChild<QLabel*>(QStringLiteral("lblFindResult"))->text(),
                         QString());
                // Leaves the check, not the test: the viewer is closed as usual, and the checks of
                // the last cells are for the other rows.
                return;
            }
            if (action == QStringLiteral("Shift+End")) {
                QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
                QTRY_COMPARE_WITH_TIMEOUT(view.selectionEnd(), end, kBound);
                QCOMPARE(view.selectionStart(), std::uint64_t{0});
            } else {
                bar.setValue(bar.maximum());
            }
            // The last cells: code 0 shows as its caret letter.
            const QString last = QString(QChar(u'@')) + QString::fromLatin1(tail);
            QTRY_VERIFY_WITH_TIMEOUT(view.shownRow(0).endsWith(last), kBound);
            // The row runs from the column the scroll bar stands at to the end of the line, one
            // character for each byte, so its length is what remains of the file.
            QCOMPARE(view.shownRow(0).size(), static_cast<qsizetype>(size - bar.value()));
            if (action == QStringLiteral("drag")) {
                // The first cell in sight is the column the bar stands at, and that is also its
                // offset, so a drag over ten cells has to select from there to ten further on.
                const auto left = static_cast<std::uint64_t>(bar.value());
                const auto cell = cellsOf(view);
                QTest::mousePress(view.viewport(), Qt::LeftButton, {}, cell(0, 0));
                QTest::mouseMove(view.viewport(), cell(10, 0));
                QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, cell(10, 0));
                QTRY_COMPARE_WITH_TIMEOUT(view.selectionEnd(), left + 10, kBound);
                QCOMPARE(view.selectionStart(), left);
                QTRY_COMPARE_WITH_TIMEOUT(view.viewport()->cursor().shape(), Qt::IBeamCursor,
                                          kBound);
            }
        });
        QVERIFY(shown);
    }

    // A file cut or deleted while shown: the window says which, and how much of it is left to
    // show, and goes on showing what it read.
    void saysWhenTheFileChangesWhileShown_data() {
        QTest::addColumn<bool>("large");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("held whole") << false << false;
        QTest::newRow("read block by block") << true << false;
        QTest::newRow("deleted, held whole") << false << true;
        QTest::newRow("deleted, read block by block") << true << true;
    }

    void saysWhenTheFileChangesWhileShown() {
        QFETCH(bool, large);
        QFETCH(bool, deleted);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("growing.txt"));
        QByteArray content = large ? largeText() : QByteArray("first line\nsecond line\n");
        if (large) {
            // Put where the viewer has not read, so that the search below has something in the
            // file that it can no longer reach.
            content.replace(content.size() - 9, 6, "needle"); // in a part never read
        }
        writeFile(path, content);
        const bool shown = viewWhileShown(path, [&](FileViewer& viewer) {
            kolvex::ui::TextView& view = textArea(viewer);
            auto* notice = viewer.findChild<QLabel*>(QStringLiteral("lblChanged"));
            QVERIFY(notice);
            // Lines are shown as far as they were found before the change: all of them here.
            QTRY_VERIFY(view.linesComplete());
            // Kept from before the change, to show afterwards that what was read is still what is
            // shown.
            const QString firstLine = view.lineText(0);
            QVERIFY(!notice->isVisible());
            QFile file(path);
            if (deleted) {
                QVERIFY(file.remove());
            } else {
                // Cutting a single byte is enough: the check is that the change is noticed, not
                // that much is missing.
                QVERIFY(file.resize(content.size() - 1));
            }
            QTRY_VERIFY(notice->isVisible());
            const QString unreachable =
                large ? QStringLiteral(" Прочитано %1 из 2,0 МБ; остальное недоступно.")
                            .arg(QString::fromStdString(
                                kolvex::words::dataSize(view.file().heldBytes())))
                      : QString();
            QCOMPARE(notice->text(),
                     (deleted
                          ? QStringLiteral("Файл удалён или переименован, пока он открыт здесь. "
                                           "Показано только прочитанное раньше.")
                          : QStringLiteral("Файл изменён другой программой, пока он открыт "
                                           "здесь. Показано только прочитанное до изменения; "
                                           "чтобы увидеть новое содержимое, откройте просмотр "
                                           "снова.")) +
                         unreachable);
            QCOMPARE(view.lineText(0), firstLine);
            QVERIFY(view.lineCount() <= content.count('\n') + 1);
            // A search finds what is held, and in a file read block by block says that what was
            // not read could not be searched.
            auto* box = viewer.findChild<QLineEdit*>(QStringLiteral("txtFind"));
            auto* result = viewer.findChild<QLabel*>(QStringLiteral("lblFindResult"));
            // The first eight characters of either content stand at the very start, so the match
            // has to end at offset 8 and needs nothing but the first block.
            box->setText(firstLine.left(8));
            viewer.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&viewer));
            view.setFocus();
            QTest::keyClick(&view, Qt::Key_F3);
            QTRY_COMPARE(view.selectionEnd(), std::uint64_t{8});
            QCOMPARE(result->text(), QString());
            box->setText(QStringLiteral("needle"));
            QTest::keyClick(&view, Qt::Key_F3);
            QTRY_COMPARE(result->text(),
                         large ? QStringLiteral("не найдено в прочитанном; остальное не "
                                                "просмотрено: файл изменён")
                               : QStringLiteral("не найдено"));
            // The end is where what was read ends, and shows lines, not blanks.
            QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
            // For the large file, the text now ends where the blocks read from the start end,
            // which is a whole number of blocks and short of the file's size. The small one keeps
            // its full length, even the byte cut from the file.
            const std::uint64_t end = view.selectionEnd();
            QCOMPARE(view.selectionStart(), end);
            if (large) {
                QVERIFY(end > 0 && end < static_cast<std::uint64_t>(content.size()));
                QCOMPARE(end % kolvex::ViewedFile::kBlockSize, std::uint64_t{0});
            } else {
                QCOMPARE(end, static_cast<std::uint64_t>(content.size()));
            }
            const int top = view.verticalScrollBar()->value();
            const int rows = view.viewport()->height() / view.fontMetrics().lineSpacing();
            QVERIFY(view.lineCount() - 1 >= top && view.lineCount() - 1 < top + rows);
            // Checked for the large file alone: its text stops within what was read, where each
            // line has characters. The small one rightly ends with an empty line.
            for (int line = top; large && line < view.lineCount(); ++line) {
                QVERIFY2(!view.lineText(line).isEmpty(), qPrintable(QString::number(line)));
            }
            view.selectAll();
            // Ctrl+End and selecting everything have to agree on where the text now ends.
            QCOMPARE(view.selectionEnd(), end);
        });
        QVERIFY(shown);
    }

    // A log written to while it is shown, held whole or read block by block: every byte there at
    // the click stays reachable and the lines added show too, for the end keys, a search, Ctrl+A
    // and Ctrl+C, as a user drives them.
    void followsAFileThatGrows_data() {
        QTest::addColumn<bool>("large");
        QTest::newRow("held whole") << false;
        QTest::newRow("read block by block") << true;
    }

    void followsAFileThatGrows() {
        QFETCH(bool, large);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app.log"));
        QByteArray content = large ? largeText() : QByteArray("first line\nsecond line\n");
        writeFile(path, content);
        const bool shown = viewWhileShown(path, [&](FileViewer& viewer) {
            kolvex::ui::TextView& view = textArea(viewer);
            auto* notice = viewer.findChild<QLabel*>(QStringLiteral("lblChanged"));
            QTRY_VERIFY(view.linesComplete());
            const int before = view.lineCount();
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            QByteArray added;
            for (int line = 0; line < 2000; ++line) {
                // The 2000 lines come to 36,890 bytes, so the loop below writes nine full pieces
                // of 4096 and one of 26.
                added += "appended line " + QByteArray::number(line) + '\n';
            }
            for (qsizetype at = 0; at < added.size(); at += 4096) {
                QVERIFY(file.write(added.mid(at, 4096)) > 0);
                // Each piece is pushed out to the file on its own, so the viewer can meet the file
                // at several sizes. The pieces do not end at line ends, so a line may be seen half
                // written at first.
                QVERIFY(file.flush());
            }
            file.close();
            // The expected content grows with the file, so the offsets and the copied text below
            // cover the old and the new part together.
            content += added;
            QTRY_VERIFY(notice->isVisible());
            QCOMPARE(notice->text(), QStringLiteral("Файл дописан другой программой, пока он "
                                                    "открыт здесь: показано и дописанное."));
            // Exactly 2000 more: the empty line that ended the old text becomes the first appended
            // line, and a new empty line follows the last.
            QTRY_COMPARE(view.lineCount(), before + 2000);
            QTRY_VERIFY(view.linesComplete());
            viewer.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&viewer));
            view.setFocus();
            QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
            QTRY_COMPARE(view.selectionEnd(), static_cast<std::uint64_t>(content.size()));
            // The last line is the empty one after the final line end, so the last appended line
            // is the one before it.
            QCOMPARE(view.lineText(view.lineCount() - 2), QStringLiteral("appended line 1999"));
            // A line of the part that was there at the click, found from the end.
            auto* box = viewer.findChild<QLineEdit*>(QStringLiteral("txtFind"));
            auto* result = viewer.findChild<QLabel*>(QStringLiteral("lblFindResult"));
            const QByteArray early = large ? QByteArray("00001234 ") : QByteArray("second line");
            box->setText(QString::fromLatin1(early));
            QTest::keyClick(&view, Qt::Key_F3);
            QTRY_COMPARE(view.selectionStart(), static_cast<std::uint64_t>(content.indexOf(early)));
            QCOMPARE(result->text(), QString());
            QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
            QCOMPARE(view.selectionEnd(), static_cast<std::uint64_t>(content.size()));
            // Emptied, so that the length awaited below can come only from this copy.
            QGuiApplication::clipboard()->clear();
            QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
            QTRY_COMPARE(QGuiApplication::clipboard()->text().size(), content.size());
            QCOMPARE(QGuiApplication::clipboard()->text(), copiedText(content, 0, content.size()));
        });
        QVERIFY(shown);
    }

private:
    // The view action on path shows exactly this message, with the default pointer, and no viewer.
    void expectOnlyTheMessage(const QString& path, const QString& step, const QString& reason) {
        // The check is empty because no viewer is expected; if one came, it would be closed again
        // and the next line would fail the test.
        const bool shown = viewWhileShown(path, [](FileViewer&) {});
        QVERIFY(!shown);
        QCOMPARE(messages_.size(), std::size_t{1});
        // All three parts are filled in by one call, so a percent sign with a digit inside the
        // path is not taken for a further placeholder.
        QCOMPARE(messages_.front().text,
                 QStringLiteral("Не удалось %1 файл «%2»: %3.").arg(step, path, reason));
        QCOMPARE(messages_.front().title, QStringLiteral("Norvane(R) Kolvex"));
        QVERIFY(messages_.front().isExclamation());
        // The pointer is checked twice: as it was when the message came, and as it is now that the
        // call is over. A busy pointer left on in either case would show.
        QVERIFY(!pointerAtMessage_);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // Filled by the sink that init installs and emptied before each run, so it holds the messages
    // of the current row in the order they came.
    std::vector<kolvex::test::ShownMessage> messages_;
    bool pointerAtMessage_ = false;
};

// Provides main with a QApplication, which the widgets and the clipboard need. The include after
// it brings in the meta-object code, which has to be compiled here because the class with Q_OBJECT
// is defined in this source and not in a header.
QTEST_MAIN(FileViewerTest)
#include "FileViewer_test.moc"
