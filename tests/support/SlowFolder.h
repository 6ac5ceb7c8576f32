#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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
        QFile(gate_).open(QIODevice::WriteOnly);
        opener_ = std::thread([this, seconds] {
            std::unique_lock lock(mutex_);
            opened_.wait_for(lock, std::chrono::seconds(seconds), [this] { return open_; });
            QFile::remove(gate_);
        });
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
};

} // namespace kolvex::test
