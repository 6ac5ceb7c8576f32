#pragma once

#include "viewer/ViewedLines.h"

#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class QAbstractScrollArea;

namespace kolvex {
class ViewerDocument;
} // namespace kolvex

namespace kolvex::ui {

class FileQuery;

// The view's steps that cannot be done yet: a step that needs a line the index has not reached
// returns false and is tried again as the index grows or a block comes, the window going on
// meanwhile, with the busy pointer over the view. Work on what is held only asks for a block it
// lacks to be read off the window's thread.
//
//   objectName     member
//   blockReading   blockReading_
class WaitingSteps : public QObject {
    Q_OBJECT

public:
    explicit WaitingSteps(QAbstractScrollArea& view);

    // Does step now, or once the steps before it are done and it can be.
    void add(std::function<bool()> step);
    // Tries the steps again, in turn.
    void run();
    // A click or Ctrl+Home needs no index and puts the caret elsewhere: what waited is moot.
    void drop();
    bool empty() const { return steps_.empty(); }

    // Does work(reading) on what text holds only; false when it needed a block not held, which
    // is then read.
    template <typename Work> bool fromHeld(const std::shared_ptr<ViewerDocument>& text, Work work) {
        ViewedLines::Reading held = ViewedLines::heldOnly();
        work(held);
        if (held.missingBlock) {
            readBlock(text, *held.missingBlock);
            return false;
        }
        return true;
    }
    // Reads the block off the window's thread, keeps it, repaints the view and tries the steps
    // again; the lines in it stay blank meanwhile.
    void readBlock(const std::shared_ptr<ViewerDocument>& text, std::uint64_t index);

private:
    QAbstractScrollArea& view_;
    FileQuery* blockReading_;
    std::uint64_t readingBlock_ = 0;
    std::deque<std::function<bool()>> steps_;
};

} // namespace kolvex::ui
