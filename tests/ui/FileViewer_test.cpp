#include "support/ShownMessage.h"
#include "support/Unprivileged.h"
#include "ui/Centring.h"
#include "ui/FileViewer.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/TextView.h"
#include "ui/ViewText.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using kolvex::ui::FileViewer;
using kolvex::ui::MainWindow;

namespace {

const QString kCaptionPrefix = QStringLiteral("Norvane(R) Kolvex - ");

std::string bytes(const QByteArray& data) {
    return data.toStdString();
}

// Runs action, which should show the viewer; while it is up, hands it to inspect and then closes
// it. Returns whether a viewer was shown.
bool whileViewerShown(const std::function<void()>& action,
                      const std::function<void(FileViewer&)>& inspect) {
    bool shown = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* viewer = qobject_cast<FileViewer*>(QApplication::activeModalWidget());
        if (viewer) {
            shown = true;
            inspect(*viewer);
            viewer->close();
        }
    });
    timer.start(0);
    action();
    return shown;
}

bool viewWhileShown(const QString& path, const std::function<void(FileViewer&)>& inspect,
                    QWidget* caller = nullptr) {
    return whileViewerShown([&] { FileViewer::showFile(caller, path); }, inspect);
}

// Every named control of a window with whether it is enabled and the text it holds.
QStringList controlsOf(const QWidget& window) {
    QStringList controls;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (control->objectName().isEmpty()) {
            continue;
        }
        QString text;
        if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
            text = edit->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
            text = button->text();
        } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
            text = label->text();
        }
        controls.append(QStringLiteral("%1 %2 %3 %4")
                            .arg(control->objectName(), control->isEnabled() ? "+" : "-",
                                 control->isVisible() ? "shown" : "hidden", text));
    }
    return controls;
}

void showAt(kolvex::ui::TextView& view, std::string content) {
    view.resize(300, 80);
    view.setContent(std::move(content));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
}

kolvex::ui::TextView& textArea(FileViewer& viewer) {
    auto* view = viewer.findChild<kolvex::ui::TextView*>(QStringLiteral("rtfView"));
    Q_ASSERT(view);
    return *view;
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class FileViewerTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        messages_.clear();
        kolvex::ui::setMessageSink([this](const QMessageBox& box) {
            messages_.emplace_back(box);
            pointerAtMessage_ = QApplication::overrideCursor() != nullptr;
        });
    }

    void cleanup() { kolvex::ui::setMessageSink({}); }

    void viewText_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray x4999(4999, 'x');
        const QByteArray x5000(5000, 'x');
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
        std::string text = bytes(content);
        kolvex::ui::makeViewText(text);
        QCOMPARE(QByteArray::fromStdString(text), expected);
    }

    void shownText_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("lines");
        QTest::newRow("empty") << QByteArray() << QString() << 1;
        QTest::newRow("CR LF, LF and CR end lines")
            << QByteArray("a\r\nb\nc\rd") << QStringLiteral("a\nb\nc\nd") << 4;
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
        view.setContent(bytes(content));
        QCOMPARE(view.text(), expected);
        QCOMPARE(view.lineCount(), lines);
    }

    void cells_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("inverted");
        QTest::newRow("code 0") << 0 << "@" << true;
        QTest::newRow("code 1") << 1 << "A" << true;
        QTest::newRow("escape") << 0x1b << "[" << true;
        QTest::newRow("code 31") << 0x1f << "_" << true;
        QTest::newRow("delete") << 0x7f << "?" << true;
        QTest::newRow("space") << 0x20 << " " << false;
        QTest::newRow("letter") << int{'A'} << "A" << false;
        QTest::newRow("Windows-1251") << 0xcf << QStringLiteral("П") << false;
        QTest::newRow("unassigned code") << 0x98 << QStringLiteral("\uFFFD") << false;
    }

    void cells() {
        QFETCH(int, code);
        QFETCH(QString, character);
        QFETCH(bool, inverted);
        const kolvex::ui::ShownCell cell = kolvex::ui::shownCell(static_cast<unsigned char>(code));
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
        const kolvex::ui::ShownCell cell = kolvex::ui::shownCell(static_cast<unsigned char>(code));
        QVERIFY(cell.inverted);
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
        const int control = textColoured(std::string(1, static_cast<char>(code)));
        const int letter = textColoured(std::string(1, static_cast<char>(cell.character)));
        // At least one whole column of the line's height, and far more than the bare letter.
        const int lineHeight =
            QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).lineSpacing();
        QVERIFY2(control >= lineHeight && control > 2 * letter,
                 qPrintable(QStringLiteral("%1 against %2").arg(control).arg(letter)));
    }

    // Drawing converts only what is in sight. Scrolled to the end of a long line, the view must
    // draw what an unscrolled view draws for the same columns with the tabs spelt out as spaces.
    void paintsTheEndOfALongLine_data() {
        QTest::addColumn<QByteArray>("line");
        const QByteArray xs(1 << 20, 'x');
        QTest::newRow("no tab") << xs + QByteArray("end\x01", 4);
        QTest::newRow("tabs") << xs + QByteArray("\tend\tz\0", 7);
        QTest::newRow("view starts inside a tab, 1") << QByteArray(100000, '\t') + "ab";
        QTest::newRow("view starts inside a tab, 2") << QByteArray(100000, '\t') + "abc";
    }

    void paintsTheEndOfALongLine() {
        QFETCH(QByteArray, line);
        kolvex::ui::TextView scrolled;
        showAt(scrolled, bytes(line));
        QScrollBar& bar = *scrolled.horizontalScrollBar();
        bar.setValue(bar.maximum());
        QVERIFY(bar.value() > 100000);

        std::string spelt;
        for (const char c : line) {
            spelt += c == '\t' ? std::string(8 - spelt.size() % 8, ' ') : std::string(1, c);
        }
        kolvex::ui::TextView reference;
        showAt(reference, spelt.substr(static_cast<std::size_t>(bar.value())));
        QCOMPARE(reference.horizontalScrollBar()->maximum(), 0);

        const int lineHeight = scrolled.fontMetrics().lineSpacing();
        const auto firstLine = [&](kolvex::ui::TextView& view) {
            return view.viewport()
                ->grab(QRect(0, 0, view.viewport()->width(), lineHeight))
                .toImage();
        };
        const QImage expected = firstLine(reference);
        QCOMPARE(firstLine(scrolled), expected);
        kolvex::ui::TextView blank;
        showAt(blank, {});
        QVERIFY(firstLine(blank) != expected);
    }

    void showsASealedFileLineByLine() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sealed.txt"));
        QVERIFY(QFile::copy(QStringLiteral(KOLVEX_TEST_DATA "/viewer.sealed"), path));
        QWidget caller;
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
                QCOMPARE(QApplication::overrideCursor(), nullptr);
                const QRect screen = viewer.screen()->geometry();
                const QRect frame = viewer.frameGeometry();
                QCOMPARE(frame.topLeft(),
                         screen.topLeft() +
                             QPoint(kolvex::ui::centredEdge(screen.width(), frame.width()),
                                    kolvex::ui::centredEdge(screen.height(), frame.height())));
                if (const QByteArray shot = qgetenv("KOLVEX_SCREENSHOT"); !shot.isEmpty()) {
                    QVERIFY(viewer.grab().save(QString::fromLocal8Bit(shot)));
                }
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
        window.findChild<QLineEdit*>(QStringLiteral("txtPassword1"))->setText(QStringLiteral("pw"));
        window.findChild<QLineEdit*>(QStringLiteral("txtPassword2"))->setText(QStringLiteral("pw"));
        const QStringList before = controlsOf(window);
        auto* viewButton = window.findChild<QPushButton*>(QStringLiteral("cmdView"));
        QVERIFY(viewButton && viewButton->isEnabled());

        const bool shown =
            whileViewerShown([&] { QTest::mouseClick(viewButton, Qt::LeftButton); },
                             [&](FileViewer& viewer) {
                                 QCOMPARE(textArea(viewer).text(), QStringLiteral("plain text"));
                                 QCOMPARE(viewer.parentWidget(), &window);
                             });
        QVERIFY(shown);
        QCOMPARE(controlsOf(window), before);
        QCOMPARE(QFile(path).size(), qint64{10});
    }

    void captionIsThePrefixAndThePath_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("plain.txt");
        QTest::newRow("spaces and Cyrillic") << QStringLiteral("Мой  файл.txt");
        QTest::newRow("as typed, not cleaned") << QStringLiteral(".//plain.txt");
        QTest::newRow("a title placeholder") << QStringLiteral("a[*]b.txt");
    }

    void captionIsThePrefixAndThePath() {
        QFETCH(QString, name);
        QTemporaryDir dir;
        const QString path = dir.path() + QLatin1Char('/') + name;
        writeFile(path, "text");
        const bool shown = viewWhileShown(path, [&](FileViewer& viewer) {
            QCOMPARE(viewer.windowHandle()->title(), kCaptionPrefix + path);
        });
        QVERIFY(shown);
    }

    void unreadablePathIsReported_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QStringLiteral("missing.txt")
                                 << QStringLiteral("файл или папка не найдены");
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
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner |
                                                      QFileDevice::ExeOther));
        const QString path = dir.filePath(QStringLiteral("locked.txt"));
        writeFile(path, "secret");
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        const kolvex::test::Unprivileged nobody;
        if (const int probe = ::open(QFile::encodeName(path).constData(), O_RDONLY); probe >= 0) {
            ::close(probe);
            QSKIP("the file stays readable to this user: cannot make the read fail");
        }
        expectOnlyTheMessage(path, QStringLiteral("открыть"), QStringLiteral("нет доступа"));
    }

    // A file larger than the memory the process may take is reported, not fatal.
    void fileTooLargeForMemoryIsReported() {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("an address limit cannot be set under the address sanitizer");
#else
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.bin"));
        QFile huge(path);
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64{8} << 30)); // sparse: takes no disk space
        huge.close();
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            alarm(30); // a viewer shown here would wait for ever
            const rlimit limit{rlim_t{1} << 32, rlim_t{1} << 32};
            if (setrlimit(RLIMIT_AS, &limit) != 0) {
                _exit(2);
            }
            FileViewer::showFile(nullptr, path);
            const bool reported =
                messages_.size() == 1 &&
                messages_.front().text ==
                    QStringLiteral("Не удалось прочитать файл «%1»: недостаточно памяти.")
                        .arg(path);
            _exit(reported && !pointerAtMessage_ && !QApplication::overrideCursor() ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
#endif
    }

private:
    // The view action on path shows exactly this message, with the default pointer, and no viewer.
    void expectOnlyTheMessage(const QString& path, const QString& step, const QString& reason) {
        const bool shown = viewWhileShown(path, [](FileViewer&) {});
        QVERIFY(!shown);
        QCOMPARE(messages_.size(), std::size_t{1});
        QCOMPARE(messages_.front().text,
                 QStringLiteral("Не удалось %1 файл «%2»: %3.").arg(step, path, reason));
        QCOMPARE(messages_.front().title, QStringLiteral("Norvane(R) Kolvex"));
        QVERIFY(messages_.front().isExclamation());
        QVERIFY(!pointerAtMessage_);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    std::vector<kolvex::test::ShownMessage> messages_;
    bool pointerAtMessage_ = false;
};

QTEST_MAIN(FileViewerTest)
#include "FileViewer_test.moc"
