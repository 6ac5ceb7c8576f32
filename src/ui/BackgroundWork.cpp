#include "ui/BackgroundWork.h"

#include "ui/FileQuery.h"
#include "ui/TitleBar.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace kolvex::ui {
namespace {

constexpr int kRefreshMs = 100;

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

// The window that an event for this object would act in: a widget's, or a shortcut's owner's.
const QWidget* windowOf(QObject* object) {
    if (object->isWidgetType()) {
        return static_cast<QWidget*>(object)->window();
    }
    if (auto* shortcut = qobject_cast<QShortcut*>(object)) {
        if (auto* owner = qobject_cast<QWidget*>(shortcut->parent())) {
            return owner->window();
        }
    }
    return nullptr;
}

} // namespace

BackgroundWork::BackgroundWork(QWidget* window, QString title, QString label)
    : window_(window), title_(std::move(title)), label_(std::move(label)),
      shared_(std::make_shared<Shared>()) {}

void BackgroundWork::cancel() noexcept {
    shared_->cancel = true;
    emit cancelled();
}

bool BackgroundWork::run(std::function<void(const Progress&)> work) {
    // Not modal: a modal dialog would keep the window manager's close from reaching the window.
    // The event filter keeps every other input away from the window instead.
    QProgressDialog dialog(label_, QStringLiteral("Отмена"), 0, 100, window_);
    dialog.setWindowTitle(title_);
    dialog.setWindowModality(Qt::NonModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // Of fixed size, as every window of Kolvex but the file dialog: window managers allow such a
    // window no maximising, and openbox takes no other hint against it. Wide enough for the
    // frame to show the title whole, also beside a short label.
    const QSize hint = dialog.sizeHint();
    dialog.setFixedSize(std::max(hint.width(), titleBarWidth(title_)), hint.height());
    // Shown by a timer of the dialog's own, named so that a test sees the dialog wait for it.
    QTimer delay(&dialog);
    delay.setObjectName(QStringLiteral("progressDelay"));
    delay.setSingleShot(true);
    connect(&delay, &QTimer::timeout, &dialog, &QProgressDialog::show);
    delay.start(kDialogDelayMs);
    connect(&dialog, &QProgressDialog::canceled, this, &BackgroundWork::cancel);

    // The percentage only once the dialog shows itself: a value set earlier would show it early.
    QTimer refresh;
    connect(&refresh, &QTimer::timeout, &dialog, [this, &dialog] {
        if (dialog.isVisible()) {
            dialog.setValue(percent());
        }
    });
    refresh.start(kRefreshMs);

    QEventLoop loop;
    QTimer giveUp;
    giveUp.setSingleShot(true);
    giveUp.setInterval(kGiveUpMs);
    connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &BackgroundWork::cancelled, &giveUp, [&giveUp] {
        if (!giveUp.isActive()) {
            giveUp.start();
        }
    });

    bool ended = false;
    FileQuery thread;
    const bool started = thread.ask(
        [shared = shared_, work = std::move(work)]() mutable {
            Progress progress;
            progress.cancel = &shared->cancel;
            progress.report = [shared](std::uint64_t done, std::uint64_t total) {
                shared->done = done;
                shared->total = total;
            };
            work(progress);
            // What the work holds (the password) goes now, on its own thread.
            work = nullptr;
            return true;
        },
        [&](bool) {
            ended = true;
            loop.quit();
        });
    if (!started) {
        throw std::system_error(EAGAIN, std::generic_category(), "thread");
    }
    qApp->installEventFilter(this);
    loop.exec();
    qApp->removeEventFilter(this);
    return ended;
}

bool BackgroundWork::eventFilter(QObject* watched, QEvent* event) {
    // Input for the window is dropped; painting, closing and the dialog's own input go on.
    if (isInput(event->type()) && windowOf(watched) == window_) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

int BackgroundWork::percent() const {
    const std::uint64_t total = shared_->total;
    return total == 0
               ? 0
               : static_cast<int>(std::min<std::uint64_t>(shared_->done, total) * 100 / total);
}

} // namespace kolvex::ui
