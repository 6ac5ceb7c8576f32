#pragma once

#include <QDir>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The calls of the main thread that found the gate standing, so far (SlowFiles.cpp).
extern "C" int kolvexSlowCallsOnMainThread();

namespace kolvex::test {

// A folder whose files answer nothing while the gate stands (tests/support/SlowFiles.cpp, linked
// into the test); the gate falls on its own after a while, as a share that comes back, so that
// a window that waits for it is slow rather than stuck.
class SlowFolder {
public:
    explicit SlowFolder(const QString& path) : path_(path), gate_(path + QStringLiteral(".gate")) {
        QDir().mkpath(path_);
        // From the start, so that a descriptor opened while the gate is open is known as slow.
        qputenv("KOLVEX_SLOW_FOLDER", QFile::encodeName(path_));
        qputenv("KOLVEX_SLOW_GATE", QFile::encodeName(gate_));
    }
    ~SlowFolder() {
        open();
        qunsetenv("KOLVEX_SLOW_FOLDER");
        qunsetenv("KOLVEX_SLOW_GATE");
    }
    QString file(const QString& name, const QByteArray& content) const {
        QFile out(path_ + QLatin1Char('/') + name);
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size()) {
            qFatal("cannot write %s", qPrintable(out.fileName()));
        }
        return out.fileName();
    }
    // From now on its files' calls wait, for seconds at most.
    void close(int seconds) {
        callsAtClose_ = kolvexSlowCallsOnMainThread();
        fell_ = false;
        QFile(gate_).open(QIODevice::WriteOnly);
        opener_ = std::thread([this, seconds] {
            std::unique_lock lock(mutex_);
            fell_ =
                !opened_.wait_for(lock, std::chrono::seconds(seconds), [this] { return open_; });
            QFile::remove(gate_);
        });
    }
    // Whether the window's (main) thread goes on while the gate stands: none of its calls has
    // come to the gate since it closed, and its event loop turns again before the gate falls on
    // its own. A window that waits for another thread stuck at the gate turns it only then.
    bool windowGoesOn() {
        bool turned = false;
        bool whileClosed = false;
        const QObject turn;
        QTimer::singleShot(0, &turn, [&] {
            turned = true;
            whileClosed = !fell_;
        });
        const bool loopTurned = QTest::qWaitFor([&] { return turned; });
        const int calls = kolvexSlowCallsOnMainThread() - callsAtClose_;
        if (!loopTurned || !whileClosed || calls != 0) {
            qWarning("the window's thread was held: %d calls at the gate, event loop %s", calls,
                     !loopTurned   ? "stopped"
                     : whileClosed ? "turning"
                                   : "turned only once the gate fell");
            return false;
        }
        return true;
    }
    void open() {
        if (opener_.joinable()) {
            {
                const std::lock_guard lock(mutex_);
                open_ = true;
            }
            opened_.notify_all();
            opener_.join();
        }
        open_ = false;
    }

private:
    QString path_;
    QString gate_;
    std::thread opener_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    std::atomic<bool> fell_ = false; // the gate fell on its own, nobody having opened it
    int callsAtClose_ = 0;
};

} // namespace kolvex::test
