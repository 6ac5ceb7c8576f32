/*
 * Drives the about window with simulated clicks and keys and checks how it opens, looks and
 * closes, and how it lives beside the main window. Tests open it directly or through the main
 * window's pictures and F1, then find it among the application's top-level widgets. Closing it
 * only queues its deletion, so tests that expect it gone deliver the queued deletions first and
 * then look at a QPointer. Each data function feeds its rows to the test of the same name, and
 * cleanup() closes what is left.
 */
#include "ui/AboutWindow.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

using kolvex::ui::AboutWindow;
using kolvex::ui::MainWindow;

namespace {

QList<AboutWindow*> aboutWindows() {
    QList<AboutWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Hidden windows are passed over, so one that is closed but not yet deleted does not
        // count.
        if (auto* about = qobject_cast<AboutWindow*>(widget); about && about->isVisible()) {
            windows.append(about);
        }
    }
    return windows;
}

// The one about window that is showing, or nullptr.
AboutWindow* openAbout() {
    AboutWindow::open();
    const QList<AboutWindow*> windows = aboutWindows();
    // Two windows give nullptr as well, so a caller's QVERIFY also catches a duplicate.
    return windows.size() == 1 ? windows.front() : nullptr;
}

void closeEveryAboutWindow() {
    for (AboutWindow* about : aboutWindows()) {
        about->close();
    }
    // Queued deletions wait for an event loop to return to; no loop runs here, so they are
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class AboutWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row, also a failed one, so a
    // window left open cannot be taken for the next row's.
    void cleanup() { closeEveryAboutWindow(); }

    void opensFromEitherPictureAndStaysSingle() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* picture1 = window.findChild<QLabel*>(QStringLiteral("Picture1"));
        auto* picture2 = window.findChild<QLabel*>(QStringLiteral("Picture2"));
        QVERIFY(picture1 && picture2);

        QTest::mouseClick(picture1, Qt::LeftButton);
        QCOMPARE(aboutWindows().size(), 1);
        AboutWindow* first = aboutWindows().front();
        // Turns null when the window is destroyed, which the plain pointer beside it cannot show.
        const QPointer<AboutWindow> firstAlive = first;
        QTest::mouseClick(picture2, Qt::LeftButton);
        QTest::mouseClick(picture1, Qt::LeftButton);
        // Compares the pointer, not just the number: the later clicks must keep the first window,
        // not replace it.
        QCOMPARE(aboutWindows(), QList<AboutWindow*>{first});
        QVERIFY(window.isEnabled());
        QVERIFY(first->windowModality() == Qt::NonModal && first->parentWidget() == nullptr);

        first->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(firstAlive.isNull());
        // Opening must work again after the deletion, so nothing may still refer to the destroyed
        // window.
        QTest::mouseClick(picture2, Qt::LeftButton);
        QCOMPARE(aboutWindows().size(), 1);
    }

    void content_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("points");
        QTest::addColumn<QColor>("colour");
        const QColor navy(0, 0, 128);
        QTest::newRow("Label1") << "Label1"
                                << "Norvane(R) Kolvex" << 9.75 << navy;
        QTest::newRow("Label2")
            << "Label2"
            << QStringLiteral("Программа предназначена для шифрования - дешифрования файлов.")
            << 8.25 << QColor(Qt::black);
        QTest::newRow("Label3") << "Label3" << QStringLiteral("Бесплатная программа для всех.")
                                << 8.25 << navy;
        QTest::newRow("Label4") << "Label4"
                                << "Norvane(R) Kolvex, 2026" << 8.25 << navy;
    }

    void content() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(qreal, points);
        QFETCH(QColor, colour);
        AboutWindow* about = openAbout();
        QVERIFY(about);
        QCOMPARE(about->size(), QSize(289, 167));
        QVERIFY(about->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(about->palette().color(QPalette::Window), QColor(Qt::white));
        // Measured without the screen's scaling: a 64 by 64 pixmap with a device pixel ratio of 2
        // counts as 32 by 32.
        QCOMPARE(about->findChild<QLabel*>(QStringLiteral("Picture1"))
                     ->pixmap()
                     .deviceIndependentSize()
                     .toSize(),
                 QSize(32, 32));
        auto* label = about->findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pointSizeF(), points);
        QCOMPARE(label->palette().color(QPalette::WindowText), colour);
        // The text fits: nothing of it is cut off at the label's edges.
        const QRect needed = label->fontMetrics().boundingRect(
            label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap, text);
        // Wrapped text that needs more room gives a rectangle larger than the one passed in, and
        // then this fails.
        QVERIFY2(label->contentsRect().contains(needed), qPrintable(name));
    }

    void clicks_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("closes");
        // An empty target means the window itself, clicked at the given point; rows that name a
        // control leave the point null, and clicks() fills in the control's centre.
        QTest::newRow("background") << QString() << QPoint(4, 150) << true;
        QTest::newRow("a line") << QString() << QPoint(150, 48) << true;
        QTest::newRow("Picture1") << "Picture1" << QPoint() << true;
        QTest::newRow("Label2") << "Label2" << QPoint() << true;
        QTest::newRow("Label1") << "Label1" << QPoint() << false;
        QTest::newRow("Label3") << "Label3" << QPoint() << false;
        QTest::newRow("Label4") << "Label4" << QPoint() << false;
    }

    void clicks() {
        QFETCH(QString, target);
        QFETCH(QPoint, at);
        QFETCH(bool, closes);
        AboutWindow* about = openAbout();
        QVERIFY(about);
        const QPointer<AboutWindow> alive = about;
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QWidget* clicked = target.isEmpty() ? about : about->findChild<QWidget*>(target);
        QVERIFY(clicked);
        if (!target.isEmpty()) {
            at = clicked->rect().center();
        }
        QTest::mouseClick(clicked, Qt::LeftButton, {}, at);
        // Without this the closing rows would still find the window alive, since its deletion is
        // only queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(alive.isNull(), closes);
    }

    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << true;
        QTest::newRow("Enter") << int(Qt::Key_Return) << true;
        QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << true;
        QTest::newRow("Space") << int(Qt::Key_Space) << true;
        QTest::newRow("a letter") << int(Qt::Key_A) << false;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << false;
    }

    void keys() {
        QFETCH(int, key);
        QFETCH(bool, closes);
        AboutWindow* about = openAbout();
        QVERIFY(about);
        const QPointer<AboutWindow> alive = about;
        // Keys go to the focus widget, and there is none to rely on until the window is active.
        QVERIFY(QTest::qWaitForWindowActive(about));
        // The window itself holds the focus, not one of its labels, so the key reaches it
        // directly.
        QCOMPARE(QApplication::focusWidget(), about);
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(alive.isNull(), closes);
    }

    void f1InTheMainWindowOpensIt() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QCOMPARE(aboutWindows().size(), 1);
        // Again, while it is open: still one.
        window.activateWindow();
        // The about window may have taken the focus when it opened; F1 has to go to the main
        // window again for this to test a second opening.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QCOMPARE(aboutWindows().size(), 1);
    }

    // The background stays white under a dark colour scheme, and so the text stays dark: the
    // darkest pixel of each label and of each line is dark, as the window shows it.
    void darkSchemeKeepsTheTextReadable() {
        const QPalette before = QApplication::palette();
        QPalette dark = before;
        dark.setColor(QPalette::Window, QColor(40, 40, 40));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Dark, QColor(200, 200, 200));
        // Set before the window is opened, so that it is built under the dark scheme.
        QApplication::setPalette(dark);
        AboutWindow* about = openAbout();
        QVERIFY(about);
        QVERIFY(QTest::qWaitForWindowExposed(about));
        const QImage shown = about->grab().toImage();
        const auto darkest = [&shown](const QRect& area) {
            // Starts at the lightest value, 255, and sinks to the darkest pixel found. QRect's
            // bottom() and right() are the last row and column inside it, hence the <= in both
            // loops.
            int lightness = 255;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    lightness = std::min(lightness, shown.pixelColor(x, y).lightness());
                }
            }
            return lightness;
        };
        // Put back as soon as the picture is taken: a failing check below returns at once and
        // would leave the dark palette to later tests.
        QApplication::setPalette(before);
        QCOMPARE(shown.pixelColor(4, 150), QColor(Qt::white));
        for (const char* name : {"Label1", "Label2", "Label3", "Label4"}) {
            QVERIFY2(darkest(about->findChild<QLabel*>(QLatin1String(name))->geometry()) < 100,
                     name);
        }
        // One pixel wide and three high, rows 47 to 49, so the line may lie a pixel above or below
        // the middle.
        QVERIFY2(darkest(QRect(150, 47, 1, 3)) < 100, "the upper line");
        QVERIFY2(darkest(QRect(150, 127, 1, 3)) < 100, "the lower line");
    }

    // Pressed on one control and released on another is no click on either.
    void dragFromLabelToBackgroundKeepsItOpen() {
        AboutWindow* about = openAbout();
        QVERIFY(about);
        const QPointer<AboutWindow> alive = about;
        QVERIFY(QTest::qWaitForWindowExposed(about));
        QWidget* label1 = about->findChild<QWidget*>(QStringLiteral("Label1"));
        QVERIFY(label1);
        // The press falls where a click keeps the window open and the release where a click closes
        // it, as the rows of clicks_data() have it. Closing on the release alone would fail here.
        QTest::mousePress(about, Qt::LeftButton, {}, label1->geometry().center());
        QTest::mouseRelease(about, Qt::LeftButton, {}, QPoint(4, 150));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!alive.isNull());
        QCOMPARE(aboutWindows(), QList<AboutWindow*>{about});
    }

    // As the program runs: the application's loop ends when the main window is closed, though
    // the about window is still open.
    void closingTheMainWindowEndsTheProgramWhileItIsOpen() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(openAbout());
        // Fires once exec() is running, so the close happens inside the loop, as it would for a
        // user.
        QTimer::singleShot(0, &window, &QWidget::close);
        // If the loop does not end by itself, this ends it after five seconds with code 1, so the
        // test fails instead of hanging.
        QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
        // By default Qt ends the loop when the last window closes; here it must end with 0 while
        // the about window still shows.
        QCOMPARE(QApplication::exec(), 0);
    }
};

// Supplies main() with a QApplication. The moc file is included after it because a Q_OBJECT class
// defined in a .cpp needs its generated code in the same file.
QTEST_MAIN(AboutWindowTest)
#include "AboutWindow_test.moc"
