#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace kolvex::ui {

// Asks a question that may block on a file system (a stat, an open, a read) on a thread of its
// own and hands the answer to the window's thread. Only the answer to the latest question is
// taken: a newer question, drop() or the query's end makes the pending one stale, and its answer
// is thrown away when it comes. The thread is detached, so a read that never returns keeps
// nothing waiting for it, not even the program's end.
class FileQuery : public QObject {
    Q_OBJECT

public:
    explicit FileQuery(QObject* parent = nullptr);
    ~FileQuery() override;
    FileQuery(const FileQuery&) = delete;
    FileQuery& operator=(const FileQuery&) = delete;

    // Runs question() off the window's thread, then take(answer) on it, unless the question has
    // become stale meanwhile. question must not throw and must touch nothing of the window's. A
    // question that takes a flag is told through it when it becomes stale, so that a long one
    // can stop early. False when no thread could be started: nothing is pending then.
    template <typename Question, typename Take> bool ask(Question question, Take take) {
        return start([question = std::move(question),
                      take = std::move(take)](const std::atomic<bool>& stale) mutable {
            auto answer =
                std::make_shared<decltype(askedOnce(question, stale))>(askedOnce(question, stale));
            return std::function<void()>([take, answer] { take(std::move(*answer)); });
        });
    }

    // Makes the pending question stale.
    void drop();
    bool pending() const noexcept { return pending_; }

signals:
    // An answer came, just before it is taken, or the pending question was dropped.
    void settled();

private:
    struct Mailbox;

    template <typename Question>
    static auto askedOnce(Question& question, const std::atomic<bool>& stale) {
        if constexpr (std::is_invocable_v<Question&, const std::atomic<bool>&>) {
            return question(stale);
        } else {
            return question();
        }
    }

    bool start(std::function<std::function<void()>(const std::atomic<bool>& stale)> work);
    void makeStale();
    void deliver(std::uint64_t question, const std::function<void()>& take);

    std::shared_ptr<Mailbox> mailbox_;
    std::uint64_t latest_ = 0;
    bool pending_ = false;
};

} // namespace kolvex::ui
