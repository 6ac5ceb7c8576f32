#include "support/ShownMessage.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <vector>

using kolvex::test::ShownMessage;
using kolvex::ui::MainWindow;

// The main window under a Wayland compositor, where the X11 hints do nothing and the compositor
// places the windows.
class WaylandTest : public QObject {
    Q_OBJECT

private slots:
    void sealsTheFileItStartsWith();
};

void WaylandTest::sealsTheFileItStartsWith() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    std::vector<ShownMessage> messages;
    kolvex::ui::setMessageSink([&](const QMessageBox& box) { messages.emplace_back(box); });
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("report.docx"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a report");
    }

    // As main() starts it with the file of its command line.
    MainWindow window;
    window.setPath(path);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("txtFile"))->text(), path);
    // The path is looked at off the window's thread: the buttons follow its answer.
    auto* encrypt = window.findChild<QPushButton*>(QStringLiteral("cmdEncrypt"));
    QTRY_VERIFY(encrypt->isEnabled());

    // Set, not typed: the headless compositor has no keyboard, and Qt's Wayland input method
    // fails on key events without one.
    window.findChild<QLineEdit*>(QStringLiteral("txtPassword1"))->setText(QStringLiteral("пароль"));
    window.findChild<QLineEdit*>(QStringLiteral("txtPassword2"))->setText(QStringLiteral("пароль"));
    QTest::mouseClick(encrypt, Qt::LeftButton);

    QVERIFY(messages.empty());
    QFile sealed(path);
    QVERIFY(sealed.open(QIODevice::ReadOnly));
    QVERIFY(sealed.read(8) == "[Kolvex]");
    QTRY_VERIFY(window.findChild<QPushButton*>(QStringLiteral("cmdDecrypt"))->isEnabled());
    kolvex::ui::setMessageSink({});
}

QTEST_MAIN(WaylandTest)
#include "Wayland_test.moc"
