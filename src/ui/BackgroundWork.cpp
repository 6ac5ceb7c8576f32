#include "ui/BackgroundWork.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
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
    : window_(window), title_(std::move(title)), label_(std::move(label)) {}

void BackgroundWork::run(const std::function<void(const Progress&)>& work) {
    Progress progress;
    progress.cancel = &cancel_;
    progress.report = [this](std::uint64_t done, std::uint64_t total) {
        done_ = done;
        total_ = total;
    };

    QProgressDialog dialog(label_, QStringLiteral("Отмена"), 0, 100, window_);
    dialog.setWindowTitle(title_);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(kDialogDelayMs);
    connect(&dialog, &QProgressDialog::canceled, this, &BackgroundWork::cancel);

    // The percentage only once the dialog shows itself: a value set earlier would show it early.
    QTimer refresh;
    connect(&refresh, &QTimer::timeout, &dialog, [this, &dialog] {
        if (dialog.isVisible()) {
            dialog.setValue(percent());
        }
    });
    refresh.start(kRefreshMs);

    qApp->installEventFilter(this);
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([&work, &progress] { work(progress); }));
    if (!watcher.isFinished()) {
        loop.exec();
    }
    watcher.waitForFinished();
    qApp->removeEventFilter(this);
}

bool BackgroundWork::eventFilter(QObject* watched, QEvent* event) {
    // Input for the window is dropped; painting, closing and the dialog's own input go on.
    if (isInput(event->type()) && windowOf(watched) == window_) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

int BackgroundWork::percent() const {
    const std::uint64_t total = total_;
    return total == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(done_, total) * 100 / total);
}

} // namespace kolvex::ui
