/*
 * Quits the application once no top-level widget is visible, provided Qt is set to quit when the
 * last window closes.
 */
#include "ui/LastWindow.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

namespace kolvex::ui {

void quitIfNoWindowShows() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    if (QApplication::quitOnLastWindowClosed() &&
        std::none_of(windows.begin(), windows.end(),
                     [](const QWidget* window) { return window->isVisible(); })) {
        QCoreApplication::quit();
    }
}

} // namespace kolvex::ui
