#pragma once

#include "container/Progress.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

class QWidget;

namespace kolvex::ui {

// Runs one long piece of work off the window's thread while the window stays alive: it keeps
// painting, but no input reaches it; after half a second a modal progress dialog shows the
// label, the percentage and «Отмена». The work gets the progress callback and the one cancel
// flag, and nothing else is shared with it.
class BackgroundWork : public QObject {
    Q_OBJECT

public:
    BackgroundWork(QWidget* window, QString title, QString label);

    // Runs the work to its end, the window's events going on meanwhile.
    void run(const std::function<void(const Progress&)>& work);

    // Asks the work to stop; it ends as soon as it looks at the flag.
    void cancel() noexcept { cancel_ = true; }

    // How long the work may run before the progress dialog shows.
    static constexpr int kDialogDelayMs = 500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int percent() const;

    QWidget* window_;
    QString title_;
    QString label_;
    std::atomic<bool> cancel_{false};
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
};

} // namespace kolvex::ui
