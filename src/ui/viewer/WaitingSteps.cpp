#include "ui/viewer/WaitingSteps.h"

#include "ui/FileQuery.h"
#include "viewer/ViewerDocument.h"

#include <QAbstractScrollArea>
#include <cerrno>
#include <new>
#include <string>

namespace kolvex::ui {

WaitingSteps::WaitingSteps(QAbstractScrollArea& view)
    : QObject(&view), view_(view), blockReading_(new FileQuery(this)) {
    blockReading_->setObjectName(QStringLiteral("blockReading"));
}

void WaitingSteps::add(std::function<bool()> step) {
    steps_.push_back(std::move(step));
    run();
}

void WaitingSteps::run() {
    // A step may add another behind it.
    while (!steps_.empty()) {
        const std::function<bool()> step = steps_.front();
        if (!step()) {
            break;
        }
        steps_.pop_front();
    }
    view_.viewport()->setCursor(steps_.empty() ? Qt::IBeamCursor : Qt::BusyCursor);
}

void WaitingSteps::drop() {
    steps_.clear();
    view_.viewport()->setCursor(Qt::IBeamCursor);
}

// One read at a time: a read asked for another block drops the one pending, whose step asks for
// it again when it is tried on the other's answer.
void WaitingSteps::readBlock(const std::shared_ptr<ViewerDocument>& text, std::uint64_t index) {
    if (blockReading_->pending() && readingBlock_ == index) {
        return;
    }
    readingBlock_ = index;
    blockReading_->ask(
        [text, index] {
            std::string bytes;
            try {
                bytes.resize(ViewedFile::kBlockSize);
                bytes.resize(
                    text->file().read(index * ViewedFile::kBlockSize, bytes.data(), bytes.size()));
            } catch (const std::bad_alloc&) {
                text->file().fail(ENOMEM);
                bytes.clear();
            }
            return bytes;
        },
        [this, text, index](std::string bytes) {
            // Nothing read: the file changed or failed, which the viewer's notice says.
            if (!bytes.empty()) {
                text->file().keepBlock(index, std::move(bytes));
                view_.viewport()->update();
            }
            run();
        });
}

} // namespace kolvex::ui
