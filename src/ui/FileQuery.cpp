#include "ui/FileQuery.h"

#include <QMetaObject>
#include <mutex>
#include <system_error>
#include <thread>

namespace kolvex::ui {

// What a question's thread shares with the query: the query, for as long as it lives.
struct FileQuery::Mailbox {
    std::mutex mutex;
    FileQuery* query = nullptr;
    // The pending question's flag, set once it is stale.
    std::shared_ptr<std::atomic<bool>> stale;
};

FileQuery::FileQuery(QObject* parent) : QObject(parent), mailbox_(std::make_shared<Mailbox>()) {
    mailbox_->query = this;
}

FileQuery::~FileQuery() {
    makeStale();
    // Once this returns no thread posts to the query; answers already posted go with it.
    const std::lock_guard lock(mailbox_->mutex);
    mailbox_->query = nullptr;
}

void FileQuery::makeStale() {
    const std::lock_guard lock(mailbox_->mutex);
    if (mailbox_->stale) {
        mailbox_->stale->store(true);
        mailbox_->stale.reset();
    }
}

bool FileQuery::start(std::function<std::function<void()>(const std::atomic<bool>& stale)> work) {
    makeStale();
    const std::uint64_t question = ++latest_;
    auto stale = std::make_shared<std::atomic<bool>>(false);
    {
        const std::lock_guard lock(mailbox_->mutex);
        mailbox_->stale = stale;
    }
    try {
        std::thread([mailbox = mailbox_, question, stale, work = std::move(work)] {
            std::function<void()> take = work(*stale);
            const std::lock_guard lock(mailbox->mutex);
            if (FileQuery* query = mailbox->query) {
                QMetaObject::invokeMethod(
                    query,
                    [query, question, take = std::move(take)] { query->deliver(question, take); },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error&) {
        drop();
        return false;
    }
    pending_ = true;
    return true;
}

void FileQuery::deliver(std::uint64_t question, const std::function<void()>& take) {
    if (question != latest_ || !pending_) {
        return;
    }
    pending_ = false;
    emit settled();
    take();
}

void FileQuery::drop() {
    makeStale();
    ++latest_;
    if (pending_) {
        pending_ = false;
        emit settled();
    }
}

} // namespace kolvex::ui
