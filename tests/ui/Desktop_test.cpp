#include "support/Modal.h"
#include "support/ShownMessage.h"
#include "support/SparseFile.h"
#include "ui/AboutWindow.h"
#include "ui/Centring.h"
#include "ui/FileDialog.h"
#include "ui/MainWindow.h"
#include "ui/MessageBox.h"
#include "ui/RussianTranslations.h"
#include "ui/TitleBar.h"
#include "ui/viewer/FileViewer.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStandardPaths>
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
    QVERIFY(kolvex::test::whileModal(action, check));
}

xcb_connection_t* x11() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        x11(), xcb_intern_atom(x11(), 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply->atom;
    std::free(reply);
    return found;
}

// A property of the window as the X server holds it, for the window manager to read.
QByteArray x11Property(QWidget& window, const char* name) {
    xcb_get_property_reply_t* property =
        xcb_get_property_reply(x11(),
                               xcb_get_property(x11(), 0, static_cast<xcb_window_t>(window.winId()),
                                                atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr);
    QByteArray value(static_cast<const char*>(xcb_get_property_value(property)),
                     xcb_get_property_value_length(property));
    std::free(property);
    return value;
}

// Whether a property of the window that lists atoms (_NET_WM_STATE ...) holds the named one.
bool holdsAtom(QWidget& window, const char* property, const char* name) {
    const QByteArray states = x11Property(window, property);
    const xcb_atom_t wanted = atom(name);
    for (qsizetype at = 0; at + 4 <= states.size(); at += 4) {
        xcb_atom_t one = 0;
        std::memcpy(&one, states.constData() + at, sizeof one);
        if (one == wanted) {
            return true;
        }
    }
    return false;
}

bool hasState(QWidget& window, const char* state) {
    return holdsAtom(window, "_NET_WM_STATE", state);
}

bool onX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QString accessible(QWidget* widget, QAccessible::Text text) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(text) : QStringLiteral("(no interface)");
}

} // namespace

// Records, at the viewer's first paint of its text, which scroll bars are shown and whether the
// text area lies over one of them.
class FirstViewportPaint : public QObject {
public:
    bool painted = false;
    QString barsShown;
    bool overlap = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (painted || event->type() != QEvent::Paint || !widget || !widget->parentWidget() ||
            widget->parentWidget()->objectName() != QLatin1String("rtfView")) {
            return false;
        }
        auto* view = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
        if (!view || widget != view->viewport()) {
            return false;
        }
        painted = true;
        QStringList shown;
        for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()}) {
            if (bar->isVisible()) {
                shown << (bar == view->verticalScrollBar() ? "vertical" : "horizontal");
                const QRect barArea(bar->mapTo(view, QPoint()), bar->size());
                overlap = overlap || widget->geometry().intersects(barArea);
            }
        }
        barsShown = shown.join(' ');
        return false;
    }
};

// What the desktop shows around the windows: Qt's own dialogs in Russian, and titles.
class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Whatever the locale the tests run in.
        QVERIFY(kolvex::ui::installRussianTranslations());
        // On X11, a window manager frames the windows, as on a desktop.
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (onX11() && !openbox.isEmpty() && qEnvironmentVariableIsEmpty("KOLVEX_TEST_NO_WM")) {
            windowManager_.start(openbox, {});
            QVERIFY(windowManager_.waitForStarted());
            // The manager announces itself on the root window once it runs.
            QTRY_VERIFY(rootHas("_NET_SUPPORTING_WM_CHECK"));
            // It announces itself before it manages windows: a window shown in between stays
            // unmapped. Windows are shown until one is framed and exposed.
            bool managing = false;
            for (int attempt = 0; attempt < 20 && !managing; ++attempt) {
                QWidget probe;
                probe.show();
                managing = QTest::qWaitForWindowExposed(&probe, 1500);
            }
            QVERIFY(managing);
        }
    }

    void cleanupTestCase() {
        if (windowManager_.state() != QProcess::NotRunning) {
            windowManager_.terminate();
            windowManager_.waitForFinished();
        }
    }

    void accessibleNamesAndLabels_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        const QString opensAbout = QStringLiteral("Открывает окно о программе (F1).");
        QTest::newRow("path box")
            << "txtFile"
            << "lblFile" << QStringLiteral("Файл")
            << QStringLiteral(
                   "Путь к файлу. Обычный файл можно закодировать, закодированный — декодировать.");
        QTest::newRow("password box")
            << "txtPassword1"
            << "lblPassword1" << QStringLiteral("Пароль")
            << QStringLiteral("Пароль, которым файл кодируется или декодируется.");
        QTest::newRow("confirmation box")
            << "txtPassword2"
            << "lblPassword2" << QStringLiteral("Подтверждение пароля")
            << QStringLiteral("Тот же пароль ещё раз; нужен только для кодирования.");
        QTest::newRow("right picture")
            << "Picture1" << QString() << QStringLiteral("Закрытый замок") << opensAbout;
        QTest::newRow("left picture")
            << "Picture2" << QString() << QStringLiteral("Открытый замок") << opensAbout;
    }

    // As a screen reader finds them: through Qt's accessibility interfaces.
    void accessibleNamesAndLabels() {
        QFETCH(QString, control);
        QFETCH(QString, label);
        QFETCH(QString, name);
        QFETCH(QString, description);
        kolvex::ui::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* widget = window.findChild<QWidget*>(control);
        QVERIFY(widget);
        QCOMPARE(accessible(widget, QAccessible::Name), name);
        QCOMPARE(accessible(widget, QAccessible::Description), description);
        qInfo().noquote() << control << "name:" << accessible(widget, QAccessible::Name)
                          << "| description:" << accessible(widget, QAccessible::Description);
        if (label.isEmpty()) {
            return;
        }
        auto* labelWidget = window.findChild<QLabel*>(label);
        QCOMPARE(labelWidget->buddy(), widget);
        // The label is reported as what labels the box.
        QStringList labelledBy;
        const auto relations =
            QAccessible::queryAccessibleInterface(widget)->relations(QAccessible::Label);
        for (const auto& relation : relations) {
            labelledBy << relation.first->text(QAccessible::Name);
        }
        QCOMPARE(labelledBy, QStringList{labelWidget->text()});
    }

    // The pictures at the screen's pixel ratio (the test runs again at a scale factor of 2): the
    // same size in device-independent pixels, drawn with every pixel of the screen.
    void picturesAtTheScreensPixelRatio() {
        kolvex::ui::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const qreal ratio = window.devicePixelRatioF();
        qInfo() << "device pixel ratio" << ratio;
        kolvex::ui::AboutWindow::open();
        QWidget* about = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QLatin1String("Form1") && top->isVisible()) {
                about = top;
            }
        }
        QVERIFY(about);
        const struct {
            QLabel* label = nullptr;
            QSize size;
        } pictures[] = {
            {window.findChild<QLabel*>(QStringLiteral("Picture1")), {143, 191}},
            {window.findChild<QLabel*>(QStringLiteral("Picture2")), {142, 191}},
            {about->findChild<QLabel*>(QStringLiteral("Picture1")), {32, 32}},
        };
        for (const auto& picture : pictures) {
            const QPixmap shown = picture.label->pixmap();
            QCOMPARE(shown.deviceIndependentSize().toSize(), picture.size);
            QCOMPARE(shown.devicePixelRatio(), ratio);
            QCOMPARE(shown.size(), (QSizeF(picture.size) * ratio).toSize());
        }
        if (ratio == 1.0) {
            // The about window shows the window icon itself: 16 colours.
            const QImage icon = pictures[2].label->pixmap().toImage();
            QSet<QRgb> colours;
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    colours.insert(icon.pixel(x, y));
                }
            }
            QVERIFY(colours.size() <= 16);
        }
        about->close();
    }

    // The message box's icon drawn with every pixel of the screen (the test runs again at a
    // scale factor of 2), at the size the style gives it, and the box still a warning.
    void messageBoxIconAtTheScreensPixels() {
        std::vector<kolvex::test::ShownMessage> shown;
        kolvex::ui::setMessageSink([&](const QMessageBox& box) { shown.emplace_back(box); });
        kolvex::ui::showExclamation(nullptr, QStringLiteral("Пароли не совпадают!"),
                                    QStringLiteral("Norvane(R) Kolvex"));
        kolvex::ui::setMessageSink({});
        QCOMPARE(shown.size(), std::size_t{1});
        QVERIFY(shown[0].isExclamation());
        const qreal ratio = qApp->devicePixelRatio();
        qInfo() << "device pixel ratio" << ratio;
        QCOMPARE(shown[0].ratio, ratio);
        QCOMPARE(shown[0].iconShown.devicePixelRatio(), ratio);
        QCOMPARE(shown[0].iconShown.deviceIndependentSize().toSize(), QSize(32, 32));
        QCOMPARE(shown[0].iconShown.size(), (QSizeF(32, 32) * ratio).toSize());
    }

    // A message of many paragraphs, and the notice of many leftovers, stand whole on the screen,
    // with what does not fit in the details, which scroll.
    void noMessageBoxTallerThanTheScreen() {
        QStringList paragraphs;
        for (int i = 0; i < 120; ++i) {
            paragraphs << QStringLiteral("Абзац %1 сообщения, которое длиннее экрана.").arg(i);
        }
        const QString text = paragraphs.join(QStringLiteral("\n\n"));
        const auto fits = [](QWidget& box) {
            const QRect screen = box.screen()->availableGeometry();
            QTRY_VERIFY(box.frameGeometry().height() <= screen.height());
        };
        whileModal(
            [&] {
                kolvex::ui::showExclamation(nullptr, text, QStringLiteral("Norvane(R) Kolvex"));
            },
            [&](QWidget& shown) {
                auto& box = dynamic_cast<QMessageBox&>(shown);
                fits(box);
                QVERIFY(!box.detailedText().isEmpty());
                QCOMPARE(box.text() + QStringLiteral("\n\n") + box.detailedText(), text);
            });

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("doc"));
        for (int i = 0; i < 51; ++i) {
            QFile beside(folder.filePath(
                QStringLiteral(".doc.kolvex-Zz%1Yy").arg(i, 2, 10, QLatin1Char('0'))));
            QVERIFY(beside.open(QIODevice::WriteOnly));
            beside.write("their version");
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Kolvex]");
        file.close();
        kolvex::ui::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool told = false;
        whileModal(
            [&] {
                window.setPath(path);
                QVERIFY(QTest::qWaitFor([&] { return told; }, 10000));
            },
            [&](QWidget& shown) {
                told = true;
                auto& box = dynamic_cast<QMessageBox&>(shown);
                fits(box);
                QCOMPARE(box.detailedText().count(QLatin1Char('\n')), 50);
            });
    }

    void viewerStartAndEndKeys() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("long.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int line = 0; line < 2000; ++line) {
            file.write(QByteArray("line ") + QByteArray::number(line) + QByteArray(300, '.') +
                       "\n");
        }
        file.close();
        kolvex::ui::MainWindow caller;
        caller.show();
        QVERIFY(QTest::qWaitForWindowExposed(&caller));
        whileModal([&] { kolvex::ui::FileViewer::showFile(&caller, path); },
                   [](QWidget& viewer) {
                       auto* view =
                           viewer.findChild<QAbstractScrollArea*>(QStringLiteral("rtfView"));
                       QVERIFY(view);
                       QScrollBar* vertical = view->verticalScrollBar();
                       QScrollBar* horizontal = view->horizontalScrollBar();
                       QTRY_VERIFY(vertical->maximum() > 1000);
                       const auto press = [view](Qt::Key key, Qt::KeyboardModifiers modifiers) {
                           QTest::keyClick(view, key, modifiers);
                       };
                       horizontal->setValue(40);
                       press(Qt::Key_End, Qt::ControlModifier);
                       QCOMPARE(vertical->value(), vertical->maximum());
                       QCOMPARE(horizontal->value(), 0);
                       press(Qt::Key_Home, Qt::ControlModifier);
                       QCOMPARE(vertical->value(), 0);
                       press(Qt::Key_End, Qt::NoModifier);
                       QCOMPARE(vertical->value(), vertical->maximum());
                       horizontal->setValue(40);
                       press(Qt::Key_Home, Qt::NoModifier);
                       QCOMPARE(vertical->value(), 0);
                       QCOMPARE(horizontal->value(), 0);
                       press(Qt::Key_Escape, Qt::NoModifier);
                       QVERIFY(!viewer.isVisible());
                   });
    }

    void fileDialogSpeaksRussianAndItsColumnsFit() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QDir(folder.path()).mkdir(QStringLiteral("подпапка"));
        QFile file(folder.filePath(QStringLiteral("заметки.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        whileModal(
            [&] {
                (void)kolvex::ui::chooseFile(nullptr, QStringLiteral("Norvane(R) Kolvex"),
                                             QFile::encodeName(folder.filePath("a")).toStdString());
            },
            [](QWidget& modal) {
                QCOMPARE(modal.objectName(), QStringLiteral("cdlOne"));
                QWidget* dialog = &modal;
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
                        const QModelIndex cell =
                            view->model()->index(row, column, view->rootIndex());
                        QVERIFY2(header->sectionSize(column) >=
                                     view->sizeHintForIndex(cell).width(),
                                 qPrintable(cell.data().toString()));
                    }
                }
                QCOMPARE(captions, QStringList({"Имя", "Размер", "Тип", "Дата изменения"}));
                QStringList types;
                for (int row = 0; row < 2; ++row) {
                    types << view->model()->index(row, 2, view->rootIndex()).data().toString();
                }
                QVERIFY2(types.contains(QStringLiteral("Папка")), qPrintable(types.join(',')));
            });
    }

    // Folders first; Enter opens the folder chosen in the list and Backspace goes back up; a
    // folder named in the name box opens too.
    void fileDialogGoesThroughFolders() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("подпапка/глубже")));
        for (const QString& name : {QStringLiteral("a.txt"), QStringLiteral("подпапка/b.txt")}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        whileModal(
            [&] {
                (void)kolvex::ui::chooseFile(nullptr, QStringLiteral("Norvane(R) Kolvex"),
                                             QFile::encodeName(folder.filePath("a")).toStdString());
            },
            [&](QWidget& dialog) {
                auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
                auto* lookIn = dialog.findChild<QLineEdit*>(QStringLiteral("lookInEdit"));
                auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                const auto names = [view] {
                    QStringList shown;
                    for (int row = 0; row < view->model()->rowCount(); ++row) {
                        shown << view->model()->index(row, 0).data().toString();
                    }
                    return shown;
                };
                QTRY_COMPARE(names(), QStringList({"подпапка", "a.txt"}));
                QCOMPARE(lookIn->text(), folder.path());
                // Backspace is the list's shortcut, taken only once the window manager has made
                // the dialog the active window, which a loaded machine does late.
                QVERIFY(QTest::qWaitForWindowActive(&dialog));
                view->setFocus();
                view->setCurrentIndex(view->model()->index(0, 0));
                QTest::keyClick(view, Qt::Key_Return);
                QTRY_COMPARE(names(), QStringList({"глубже", "b.txt"}));
                QCOMPARE(lookIn->text(), folder.filePath(QStringLiteral("подпапка")));
                QTest::keyClick(view, Qt::Key_Backspace);
                QTRY_COMPARE(lookIn->text(), folder.path());
                name->setText(QStringLiteral("подпапка/глубже"));
                QTest::keyClick(name, Qt::Key_Return);
                QTRY_COMPARE(lookIn->text(), folder.filePath(QStringLiteral("подпапка/глубже")));
                QCOMPARE(names(), QStringList());
                QVERIFY(dialog.isVisible());
            });
    }

    // The first time the text is painted, the scroll bars that a long and wide file needs are
    // already beside it, not hidden under it until they are laid out later.
    void viewerScrollBarsFromTheFirstPaint() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("sealed.txt"));
        QVERIFY(QFile::copy(QStringLiteral(KOLVEX_TEST_DATA "/viewer.sealed"), path));
        FirstViewportPaint first;
        qApp->installEventFilter(&first);
        // The earliest moment after the show, as a screenshot taken at once sees it: where each
        // scroll bar stands, the window shows the bar, not text.
        QStringList hidden;
        // The file is opened off the window's thread first: looked for at every turn of the loop.
        QTimer atOnce;
        QObject::connect(&atOnce, &QTimer::timeout, [&] {
            QWidget* viewer = QApplication::activeModalWidget();
            if (viewer == nullptr || !viewer->isVisible()) {
                return;
            }
            atOnce.stop();
            auto* view = viewer->findChild<QAbstractScrollArea*>(QStringLiteral("rtfView"));
            const QImage shown = viewer->grab().toImage();
            for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()}) {
                // The bar's track, between its arrows, holds no dark pixel; the text's letters
                // are black.
                const bool vertical = bar == view->verticalScrollBar();
                const int arrow = vertical ? bar->width() : bar->height();
                const QRect track = QRect(bar->mapTo(viewer, QPoint()), bar->size())
                                        .adjusted(vertical ? 2 : arrow, vertical ? arrow : 2,
                                                  vertical ? -2 : -arrow, vertical ? -arrow : -2);
                bool dark = false;
                for (int y = track.top(); y <= track.bottom(); ++y) {
                    for (int x = track.left(); x <= track.right(); ++x) {
                        const qreal ratio = shown.devicePixelRatio();
                        dark = dark ||
                               shown.pixelColor(int(x * ratio), int(y * ratio)).lightness() < 60;
                    }
                }
                if (!bar->isVisible() || dark) {
                    hidden << (vertical ? "vertical" : "horizontal");
                }
            }
        });
        atOnce.start(0);
        // Without an owner, as the window tests show it; and without a window manager the window
        // is shown and painted at once.
        whileModal([&] { kolvex::ui::FileViewer::showFile(nullptr, path); },
                   [&first](QWidget&) { QTRY_VERIFY(first.painted); });
        qApp->removeEventFilter(&first);
        QCOMPARE(hidden, QStringList());
        QVERIFY(first.painted);
        QCOMPARE(first.barsShown, QStringLiteral("vertical horizontal"));
        QVERIFY2(!first.overlap, "the text area lay over a scroll bar");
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
                kolvex::ui::showExclamation(
                    nullptr, QStringLiteral("Извините, пароль не правильный!"), title);
            },
            [&](QWidget& box) {
                QVERIFY(qobject_cast<QMessageBox*>(&box));
                QCOMPARE(QString::fromUtf8(x11Property(box, "_NET_WM_NAME")), title);
            });
    }

    // Under a window manager: the outer frame, title bar included, in the middle of the screen.
    void centredByTheOuterFrame() {
        if (!onX11() || windowManager_.state() != QProcess::Running) {
            QSKIP("needs X11 and a window manager (openbox) to frame the window");
        }
        kolvex::ui::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Framed: the frame is larger than the client area.
        QTRY_VERIFY(window.frameGeometry().height() > window.height());
        const QRect screen = window.screen()->geometry();
        QTRY_COMPARE(
            window.frameGeometry().topLeft(),
            screen.topLeft() +
                QPoint(kolvex::ui::centredEdge(screen.width(), window.frameGeometry().width()),
                       kolvex::ui::centredEdge(screen.height(), window.frameGeometry().height())));
        qInfo() << "frame" << window.frameGeometry() << "client" << window.geometry();

        // The viewer likewise, shown over the main window as the view button shows it.
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        whileModal(
            [&] { kolvex::ui::FileViewer::showFile(&window, file.fileName()); },
            [&](QWidget& viewer) {
                QTRY_VERIFY(viewer.frameGeometry().height() > viewer.height());
                const QPoint centred =
                    screen.topLeft() +
                    QPoint(
                        kolvex::ui::centredEdge(screen.width(), viewer.frameGeometry().width()),
                        kolvex::ui::centredEdge(screen.height(), viewer.frameGeometry().height()));
                QTRY_COMPARE(viewer.frameGeometry().topLeft(), centred);
            });
    }

    // The about window and the viewer ask for no task bar entry; the main window keeps its own.
    void taskBarEntries() {
        if (!onX11()) {
            QSKIP("the task bar hint is an X11 window state; this run is not on X11");
        }
        kolvex::ui::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!hasState(window, "_NET_WM_STATE_SKIP_TASKBAR"));
        kolvex::ui::AboutWindow::open();
        QWidget* about = QApplication::activeWindow();
        QTRY_VERIFY((about = QApplication::activeWindow()) && about->objectName() == "Form1");
        QVERIFY(hasState(*about, "_NET_WM_STATE_SKIP_TASKBAR"));
        // No caption, so no name for window lists either; Qt would give it the program's.
        QCOMPARE(x11Property(*about, "_NET_WM_NAME"), QByteArray());
        QCOMPARE(x11Property(*about, "WM_NAME"), QByteArray());
        about->close();

        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        whileModal([&] { kolvex::ui::FileViewer::showFile(&window, file.fileName()); },
                   [](QWidget& viewer) {
                       QCOMPARE(viewer.objectName(), QStringLiteral("frmView"));
                       QVERIFY(hasState(viewer, "_NET_WM_STATE_SKIP_TASKBAR"));
                   });
    }

    // Openbox takes no hint against maximising but refuses it to a window of fixed size (it still
    // draws the button, where a click does nothing): the main window, a message box and the
    // progress dialog cannot be maximised.
    void noMaximiseUnderOpenbox() {
        if (!onX11() || windowManager_.state() != QProcess::Running) {
            QSKIP("needs X11 and a window manager (openbox) to say what a window allows");
        }
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("large.bin"));
        // Large, so that the seal lasts long enough.
        QVERIFY(kolvex::test::makeSparseFile(QFile::encodeName(path).toStdString(),
                                             std::uint64_t{3} << 30));
        kolvex::ui::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setPath(path);
        auto* password = window.findChild<QLineEdit*>(QStringLiteral("txtPassword1"));
        auto* confirmation = window.findChild<QLineEdit*>(QStringLiteral("txtPassword2"));
        auto* encrypt = window.findChild<QPushButton*>(QStringLiteral("cmdEncrypt"));
        QTRY_VERIFY(encrypt->isEnabled());

        QStringList maximisable;
        int titleRoom = -1;
        const auto look = [&](QWidget& shown, const QString& name) {
            QTRY_VERIFY(!x11Property(shown, "_NET_WM_ALLOWED_ACTIONS").isEmpty());
            if (holdsAtom(shown, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MAXIMIZE_HORZ") ||
                holdsAtom(shown, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MAXIMIZE_VERT")) {
                maximisable << name;
            }
        };
        look(window, QStringLiteral("main window"));
        password->setText(QStringLiteral("p"));
        confirmation->setText(QStringLiteral("q"));
        whileModal([&] { encrypt->click(); },
                   [&](QWidget& box) { look(box, QStringLiteral("message box")); });

        confirmation->setText(QStringLiteral("p"));
        QVERIFY(kolvex::test::whenProgressShows(
            window, [&] { QTest::mouseClick(encrypt, Qt::LeftButton); },
            [&](QProgressDialog& dialog) {
                look(dialog, QStringLiteral("progress dialog"));
                // Beside a short file name too, wide enough for the frame to show the title whole.
                titleRoom = dialog.width() - kolvex::ui::titleBarWidth(dialog.windowTitle());
                dialog.findChild<QPushButton*>()->click();
            }));
        QCOMPARE(maximisable, QStringList());
        QVERIFY2(titleRoom >= 0, qPrintable(QString::number(titleRoom)));
    }

    // The window manager's close (WM_DELETE_WINDOW through the X server, as a click on the
    // title bar's close button sends it) while the progress dialog shows: it reaches the
    // window, which goes at once, and the work stops with the file left as it was.
    void closedByTheWindowManagerDuringTheWork() {
        if (!onX11()) {
            QSKIP("the window manager's close is X11's; this run is not on X11");
        }
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("large.bin"));
        QVERIFY(kolvex::test::makeSparseFile(QFile::encodeName(path).toStdString(),
                                             std::uint64_t{3} << 30));
        kolvex::ui::MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setPath(path);
        window.findChild<QLineEdit*>(QStringLiteral("txtPassword1"))->setText(QStringLiteral("p"));
        window.findChild<QLineEdit*>(QStringLiteral("txtPassword2"))->setText(QStringLiteral("p"));
        auto* encrypt = window.findChild<QPushButton*>(QStringLiteral("cmdEncrypt"));
        QTRY_VERIFY(encrypt->isEnabled());

        bool goneAtOnce = false;
        const bool sent = kolvex::test::whenProgressShows(
            window, [&] { QTest::mouseClick(encrypt, Qt::LeftButton); },
            [&](QProgressDialog&) {
                xcb_client_message_event_t close{};
                close.response_type = XCB_CLIENT_MESSAGE;
                close.format = 32;
                close.window = static_cast<xcb_window_t>(window.winId());
                close.type = atom("WM_PROTOCOLS");
                close.data.data32[0] = atom("WM_DELETE_WINDOW");
                close.data.data32[1] = XCB_CURRENT_TIME;
                xcb_send_event(x11(), 0, close.window, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&close));
                xcb_flush(x11());
                goneAtOnce = QTest::qWaitFor([&] { return !window.isVisible(); }, 1000);
            });
        QVERIFY(sent);
        QVERIFY(goneAtOnce);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.size(), qint64{3} << 30);
        QCOMPARE(file.read(8), QByteArray(8, '\0'));
        QCOMPARE(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("large.bin")});
    }

private:
    static bool rootHas(const char* name) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x11())).data;
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            x11(),
            xcb_get_property(x11(), 0, screen->root, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
            nullptr);
        const bool has = property && property->type != XCB_ATOM_NONE;
        std::free(property);
        return has;
    }

    QProcess windowManager_;
};

QTEST_MAIN(DesktopTest)
#include "Desktop_test.moc"
