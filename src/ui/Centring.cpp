#include "ui/Centring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kolvex::ui {

int centredEdge(int screenExtent, int windowExtent) {
    return (screenExtent - windowExtent) / 2;
}

void centre(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->geometry();
    const QRect frame = window.frameGeometry();
    window.move(area.x() + centredEdge(area.width(), frame.width()),
                area.y() + centredEdge(area.height(), frame.height()));
}

} // namespace kolvex::ui
