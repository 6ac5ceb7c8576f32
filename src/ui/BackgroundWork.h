#pragma once

#include "container/Progress.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

namespace kolvex::ui {

// Runs one long piece of work off the window's thread while the window stays alive: it keeps
// painting and can be closed, but no other input reaches it; half a second after the start a
// progress dialog shows the label, the percentage and «Отмена». The work gets the progress
// callback and the one cancel flag, and nothing else is shared with it: it owns what it uses,
// so that a work stuck in a call that does not return can be left to end on its own.
class BackgroundWork : public QObject {
    Q_OBJECT

public:
    BackgroundWork(QWidget* window, QString title, QString label);

    // Runs the work, the window's events going on meanwhile, until it ends (true) or until it
    // has not ended kGiveUpMs after a cancel (false): then it is stuck in a call, and it stops
    // by itself, the file left as it was, once the call returns and it sees the cancel.
    bool run(std::function<void(const Progress&)> work);

    // Asks the work to stop; it ends as soon as it looks at the flag.
    void cancel() noexcept;

    // How long the work may run before the progress dialog shows.
    static constexpr int kDialogDelayMs = 500;
    // How long a cancelled work may take to end before the window stops waiting for it.
    static constexpr int kGiveUpMs = 3000;

signals:
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the work's thread shares with the window.
    struct Shared {
        std::atomic<bool> cancel{false};
        std::atomic<std::uint64_t> done{0};
        std::atomic<std::uint64_t> total{0};
    };

    int percent() const;

    QWidget* window_;
    QString title_;
    QString label_;
    std::shared_ptr<Shared> shared_;
};

} // namespace kolvex::ui
