#include "ui/Centring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace kolvex::ui {
namespace {

// Centres the window it watches whenever the frame's size differs from the one it was last
// centred for. A window of fixed size changes its frame only when it is framed, so a window the
// user has moved stays where it was put.
class FrameCentring : public QObject {
public:
    explicit FrameCentring(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && (event->type() == QEvent::Show ||
                                    event->type() == QEvent::Move ||
                                    event->type() == QEvent::Resize)) {
            apply();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        const QSize frame = window_.frameGeometry().size();
        if (frame != centredFor_) {
            centredFor_ = frame;
            centre(window_);
        }
    }

    QWidget& window_;
    QSize centredFor_;
};

} // namespace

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

void centreByFrame(QWidget& window) {
    new FrameCentring(window);
}

} // namespace kolvex::ui
