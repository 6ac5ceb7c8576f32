#include "ui/Centring.h"

#include "ui/X11Hints.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace kolvex::ui {
namespace {

QPoint centredPosition(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect frame = window.frameGeometry();
    if (!screen) {
        return frame.topLeft();
    }
    const QRect area = screen->geometry();
    return {area.x() + centredEdge(area.width(), frame.width()),
            area.y() + centredEdge(area.height(), frame.height())};
}

// Centres the window it watches whenever the frame's size differs from the one it was last
// centred for, and until the window manager has framed it where it was asked to stand: a window
// manager may place a window framed by its request's gravity a little off what was asked. A
// window of fixed size changes its frame only when it is framed, so a window the user has moved
// after that stays where it was put.
class FrameCentring : public QObject {
public:
    explicit FrameCentring(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
        // The frame can arrive with no event for the window, when the window manager keeps the
        // client area where it was: looked at when the window manager tells it, and for a while
        // after each show where it tells nothing.
        onFrameExtents(*this, window, [this] { apply(); });
        lookAgain_.setInterval(kLookEveryMs);
        connect(&lookAgain_, &QTimer::timeout, this, [this] {
            apply();
            if (placed_ || ++looks_ >= kLooks) {
                lookAgain_.stop();
            }
        });
        apply();
        if (window.isVisible()) {
            lookAgain_.start();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ &&
            (event->type() == QEvent::Show || event->type() == QEvent::Move ||
             event->type() == QEvent::Resize)) {
            apply();
            if (event->type() == QEvent::Show && !placed_) {
                looks_ = 0;
                lookAgain_.start();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        const QRect frame = window_.frameGeometry();
        const bool framed = frame.size() != window_.size();
        if (frame.size() != centredFor_) {
            centredFor_ = frame.size();
            placed_ = false;
        }
        if (placed_) {
            return;
        }
        if (frame.topLeft() == centredPosition(window_)) {
            placed_ = framed && window_.isVisible();
            return;
        }
        centre(window_);
    }

    static constexpr int kLookEveryMs = 50;
    static constexpr int kLooks = 40;

    QWidget& window_;
    QSize centredFor_;
    bool placed_ = false; // framed where it was centred: from now on the user places it
    QTimer lookAgain_;
    int looks_ = 0;
};

} // namespace

int centredEdge(int screenExtent, int windowExtent) {
    return (screenExtent - windowExtent) / 2;
}

void centre(QWidget& window) {
    window.move(centredPosition(window));
}

void centreByFrame(QWidget& window) {
    new FrameCentring(window);
}

} // namespace kolvex::ui
