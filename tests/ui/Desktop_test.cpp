#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/RussianTranslations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <xcb/xcb.h>

namespace {

// Runs check on the modal window that the action opens, then closes it.
void whileModal(const std::function<void()>& action, const std::function<void(QWidget&)>& check) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            return;
        }
        poll.stop();
        seen = true;
        check(*modal);
        modal->close();
    });
    poll.start(20);
    action();
    QVERIFY(seen);
}

// The window's name as the X server holds it, for the window manager to show.
QByteArray x11Name(QWidget& window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    const char* name = "_NET_WM_NAME";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr);
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(window.winId()), atom->atom,
                         XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    QByteArray value(static_cast<const char*>(xcb_get_property_value(property)),
                     xcb_get_property_value_length(property));
    std::free(property);
    std::free(atom);
    return value;
}

} // namespace

// What the desktop shows around the windows: Qt's own dialogs in Russian, and titles.
class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Whatever the locale the tests run in.
        QVERIFY(kolvex::ui::installRussianTranslations());
    }

    void fileDialogSpeaksRussianAndItsColumnsFit() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QDir(folder.path()).mkdir(QStringLiteral("подпапка"));
        QFile file(folder.filePath(QStringLiteral("заметки.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QDir::setCurrent(folder.path());

        whileModal(
            [] { (void)kolvex::ui::chooseFile(nullptr, QStringLiteral("Norvane(R) Kolvex")); },
            [](QWidget& modal) {
                auto* dialog = qobject_cast<QFileDialog*>(&modal);
                QVERIFY(dialog);
                const auto labelText = [dialog](const char* name) {
                    return dialog->findChild<QLabel*>(QLatin1String(name))->text();
                };
                QCOMPARE(labelText("lookInLabel"), QStringLiteral("Перейти к:"));
                QCOMPARE(labelText("fileNameLabel"), QStringLiteral("&Имя файла:"));
                QCOMPARE(labelText("fileTypeLabel"), QStringLiteral("Типы файлов:"));
                QStringList buttons;
                for (QAbstractButton* button :
                     dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->buttons()) {
                    buttons << button->text();
                }
                buttons.sort();
                QCOMPARE(buttons, QStringList({"&Открыть", "Отмена"}));

                auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
                QHeaderView* header = view->header();
                QTRY_COMPARE(view->model()->rowCount(view->rootIndex()), 2);
                QStringList captions;
                for (int column = 0; column < header->count(); ++column) {
                    captions << view->model()->headerData(column, Qt::Horizontal).toString();
                    // Neither the caption nor any cell is cut short.
                    QVERIFY2(header->sectionSize(column) >= header->sectionSizeHint(column),
                             qPrintable(captions.back()));
                    for (int row = 0; row < 2; ++row) {
                        const QModelIndex cell = view->model()->index(row, column, view->rootIndex());
                        QVERIFY2(header->sectionSize(column) >= view->sizeHintForIndex(cell).width(),
                                 qPrintable(cell.data().toString()));
                    }
                }
                QCOMPARE(captions,
                         QStringList({"Имя", "Размер", "Тип", "Дата изменения"}));
                QStringList types;
                for (int row = 0; row < 2; ++row) {
                    types << view->model()->index(row, 2, view->rootIndex()).data().toString();
                }
                QVERIFY2(types.contains(QStringLiteral("Папка")), qPrintable(types.join(',')));
            });
        QDir::setCurrent(QDir::tempPath());
    }

    // Under X11 (the test runs again under a virtual X server), the window manager is given the
    // title as the window has it, and an empty title stays empty: Qt would put the program's
    // name there.
    void messageBoxTitleReachesTheWindowManager_data() {
        QTest::addColumn<QString>("title");
        QTest::newRow("empty") << QString();
        QTest::newRow("the program's") << QStringLiteral("Norvane(R) Kolvex");
    }

    void messageBoxTitleReachesTheWindowManager() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            QSKIP("the title bar's text is the X11 window manager's; this run is not on X11");
        }
        QFETCH(QString, title);
        whileModal(
            [&] {
                kolvex::ui::showExclamation(nullptr, QStringLiteral("Извините, пароль не правильный!"),
                                            title);
            },
            [&](QWidget& box) {
                QVERIFY(qobject_cast<QMessageBox*>(&box));
                QCOMPARE(QString::fromUtf8(x11Name(box)), title);
            });
    }
};

QTEST_MAIN(DesktopTest)
#include "Desktop_test.moc"
