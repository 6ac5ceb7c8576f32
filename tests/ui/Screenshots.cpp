// Takes the pictures of the windows in docs/ as a Russian desktop shows them:
//   kolvex_screenshots FOLDER [SUFFIX]
// on X11 with a window manager, which frames the windows (scripts/screenshots runs it on a virtual
// X server with openbox). SUFFIX goes before ".png"; with one (the run at a scale factor of 2)
// only the main window is taken.
#include "support/Modal.h"
#include "support/SparseFile.h"
#include "ui/AboutWindow.h"
#include "ui/MainWindow.h"
#include "ui/RussianTranslations.h"
#include "ui/viewer/FileViewer.h"
#include "ui/viewer/TextView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

QString into;
QString suffix;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "kolvex_screenshots: %s\n", what);
        std::exit(1);
    }
}

QString pictureFile(const QString& name) {
    return into + QLatin1Char('/') + name + suffix + QStringLiteral(".png");
}

// The window with its frame (the about window has none), from the screen as the X server shows
// it.
void shoot(QWidget& window, const QString& name) {
    const bool frameless = window.windowFlags().testFlag(Qt::FramelessWindowHint);
    require(frameless ||
                QTest::qWaitFor([&] { return window.frameGeometry().height() > window.height(); }),
            "the window manager framed no window");
    QTest::qWait(400);
    const qreal ratio = window.devicePixelRatioF();
    const QRect frame = window.frameGeometry();
    const QString crop = QStringLiteral("%1x%2+%3+%4")
                             .arg(qRound(frame.width() * ratio))
                             .arg(qRound(frame.height() * ratio))
                             .arg(qRound(frame.x() * ratio))
                             .arg(qRound(frame.y() * ratio));
    require(QProcess::execute(QStringLiteral("import"), {"-window", "root", "-crop", crop,
                                                         "+repage", pictureFile(name)}) == 0,
            "ImageMagick's import failed");
}

void whileModal(const std::function<void()>& action, const std::function<void(QWidget&)>& act) {
    require(kolvex::test::whileModal(action, act), "no modal window showed");
}

void write(const QString& path, const QByteArray& content) {
    QFile file(path);
    require(file.open(QIODevice::WriteOnly) && file.write(content) == content.size(),
            "cannot write a file to show");
}

// A log of lines with a word to find, in Windows-1251 as the viewer reads it.
QByteArray log() {
    QByteArray content;
    for (int line = 0; line < 3000; ++line) {
        QByteArray text = QByteArray::number(line).rightJustified(8, '0') + ' ';
        while (text.size() < 99) {
            text += line % 3 == 0 ? QByteArray("\xf1\xeb\xee\xe2\xee ") : QByteArray("word ");
        }
        text.truncate(99);
        content += text + "\r\n";
    }
    content.replace(6 * 101 + 88, 6, "\xcf\xf0\xe8\xe2\xe5\xf2"); // Привет
    return content;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    require(argc >= 2, "usage: kolvex_screenshots FOLDER [SUFFIX]");
    into = QFile::decodeName(argv[1]);
    suffix = argc > 2 ? QFile::decodeName(argv[2]) : QString();
    kolvex::ui::installRussianTranslations();

    // A short folder name for the pictures; removed at the end.
    const QString documents = QDir::tempPath() + QStringLiteral("/Документы");
    require(QDir(documents).removeRecursively() && QDir().mkpath(documents),
            "cannot make the folder to show");
    for (const char* name : {"отчёт-2026.pdf", "письмо.txt", "фото.jpg"}) {
        write(documents + QLatin1Char('/') + QString::fromUtf8(name), "plain content");
    }
    // "тест.txt" as an old archive unpacks it, in Windows-1251: a name no text can stand for,
    // which Qt's listing, and so its removal of the folder, leaves out.
    const QByteArray cp1251 = QFile::encodeName(documents) + "/\xf2\xe5\xf1\xf2.txt";
    const auto removeDocuments = [&] {
        ::unlink(cp1251.constData());
        QDir::setCurrent(QDir::tempPath());
        QDir(documents).removeRecursively();
    };
    const int named = ::open(cp1251.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    require(named >= 0 && ::close(named) == 0, "cannot make the file of a Windows-1251 name");
    const QString sealed = documents + QStringLiteral("/заметки.txt");
    require(QFile::copy(QStringLiteral(KOLVEX_TEST_DATA "/viewer.sealed"), sealed),
            "cannot copy the sealed file");
    QDir::setCurrent(documents);

    kolvex::ui::MainWindow window;
    window.show();
    require(QTest::qWaitForWindowExposed(&window), "the main window was never shown");
    window.setPath(documents + QStringLiteral("/отчёт-2026.pdf"));
    auto* password = window.findChild<QLineEdit*>(QStringLiteral("txtPassword1"));
    auto* confirmation = window.findChild<QLineEdit*>(QStringLiteral("txtPassword2"));
    password->setText(QStringLiteral("секрет"));
    confirmation->setText(QStringLiteral("секрет"));
    shoot(window, QStringLiteral("main-window"));
    if (!suffix.isEmpty()) {
        removeDocuments();
        return 0;
    }

    whileModal([&] { window.findChild<QPushButton*>(QStringLiteral("cmdBrowse"))->click(); },
               [](QWidget& dialog) { shoot(dialog, QStringLiteral("file-dialog")); });
    whileModal([&] { kolvex::ui::FileViewer::showFile(&window, sealed); },
               [](QWidget& viewer) { shoot(viewer, QStringLiteral("viewer")); });

    const QString logFile = documents + QStringLiteral("/журнал.txt");
    write(logFile, log());
    whileModal([&] { kolvex::ui::FileViewer::showFile(&window, logFile); },
               [](QWidget& viewer) {
                   auto* view = viewer.findChild<kolvex::ui::TextView*>(QStringLiteral("rtfView"));
                   require(QTest::qWaitForWindowActive(&viewer), "the viewer was never active");
                   view->setFocus();
                   QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
                   auto* box = viewer.findChild<QLineEdit*>(QStringLiteral("txtFind"));
                   require(QTest::qWaitFor([box] { return box->hasFocus(); }),
                           "the search bar never opened");
                   box->insert(QStringLiteral("привет"));
                   QTest::keyClick(box, Qt::Key_Return);
                   require(QTest::qWaitFor([view] { return view->selectionStart() > 0; }),
                           "the search found nothing");
                   shoot(viewer, QStringLiteral("viewer-find"));
               });

    kolvex::ui::AboutWindow::open();
    QWidget* about = nullptr;
    require(QTest::qWaitFor([&] {
                about = QApplication::activeWindow();
                return about != nullptr && about->objectName() == QLatin1String("Form1");
            }),
            "the about window was never active");
    shoot(*about, QStringLiteral("about"));
    about->close();

    // The progress dialog over the main window during a large seal: the whole screen, once a
    // percentage shows; then the seal is cancelled.
    const QString large = documents + QStringLiteral("/большой.bin");
    require(kolvex::test::makeSparseFile(QFile::encodeName(large).toStdString(),
                                         std::uint64_t{3} << 30),
            "cannot make the large file");
    window.setPath(large);
    password->setText(QStringLiteral("p"));
    confirmation->setText(QStringLiteral("p"));
    auto* encrypt = window.findChild<QPushButton*>(QStringLiteral("cmdEncrypt"));
    require(QTest::qWaitFor([encrypt] { return encrypt->isEnabled(); }), "nothing to seal");
    require(kolvex::test::whenProgressShows(
                window, [encrypt] { encrypt->click(); },
                [](QProgressDialog& dialog) {
                    QTest::qWait(200);
                    require(QGuiApplication::primaryScreen()->grabWindow(0).save(
                                pictureFile(QStringLiteral("progress"))),
                            "cannot save the screen");
                    dialog.findChild<QPushButton*>()->click();
                },
                20),
            "the progress dialog never showed");
    removeDocuments();
    return 0;
}
