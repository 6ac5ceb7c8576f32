#pragma once

#include <QApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kolvex::test {

// Runs act on the modal window that action opens, then closes it; false when none showed.
inline bool whileModal(const std::function<void()>& action,
                       const std::function<void(QWidget&)>& act) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            return;
        }
        poll.stop();
        seen = true;
        act(*modal);
        modal->close();
    });
    poll.start(20);
    action();
    return seen;
}

// Runs act once on the progress dialog of the window's work while start runs the work, as soon as
// the dialog shows and its percentage reaches least; false when it never did.
inline bool whenProgressShows(QWidget& window, const std::function<void()>& start,
                              const std::function<void(QProgressDialog&)>& act, int least = 0) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = window.findChild<QProgressDialog*>();
        if (seen || dialog == nullptr || !dialog->isVisible() || dialog->value() < least) {
            return;
        }
        seen = true;
        act(*dialog);
    });
    poll.start(20);
    start();
    return seen;
}

} // namespace kolvex::test
