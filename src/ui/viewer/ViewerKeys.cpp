/*
 * Splits the keys of a scrolling view by modifier. An event filter takes plain Home and End before
 * the view sees them and moves both scroll bars, leaving the caret alone. Shift with a movement
 * key is only translated to a CaretMove, which the caller has to carry out.
 */
#include "ui/viewer/ViewerKeys.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>

namespace kolvex::ui {
namespace {

class StartAndEndKeys : public QObject {
public:
    // The view is the filter's parent and deletes it, so addStartAndEndKeys keeps no pointer.
    explicit StartAndEndKeys(QAbstractScrollArea& view) : QObject(&view), view_(view) {
        view.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &view_ || event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keys of the numeric keypad carry KeypadModifier; left in, it would make a plain Home
        // there look modified.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // With Ctrl the view itself moves its caret too.
        if (modifiers != Qt::NoModifier) {
            return false;
        }
        QScrollBar* vertical = view_.verticalScrollBar();
        switch (key->key()) {
        case Qt::Key_Home:
            vertical->setValue(vertical->minimum());
            break;
        case Qt::Key_End:
            vertical->setValue(vertical->maximum());
            break;
        // False passes the key on to the view, while true below ends its handling here.
        default:
            return false;
        }
        view_.horizontalScrollBar()->setValue(view_.horizontalScrollBar()->minimum());
        return true;
    }

private:
    QAbstractScrollArea& view_;
};

} // namespace

void addStartAndEndKeys(QAbstractScrollArea& view) {
    new StartAndEndKeys(view);
}

std::optional<CaretMove> shiftedCaretMove(const QKeyEvent& event) {
    if (!event.modifiers().testFlag(Qt::ShiftModifier)) {
        return std::nullopt;
    }
    // Ctrl matters to Home and End alone: Ctrl+Shift+Left is still a single step left.
    const bool control = event.modifiers().testFlag(Qt::ControlModifier);
    switch (event.key()) {
    case Qt::Key_Left:
        return CaretMove::Left;
    case Qt::Key_Right:
        return CaretMove::Right;
    case Qt::Key_Home:
        return control ? CaretMove::TextStart : CaretMove::LineStart;
    case Qt::Key_End:
        return control ? CaretMove::TextEnd : CaretMove::LineEnd;
    case Qt::Key_Up:
        return CaretMove::LineUp;
    case Qt::Key_Down:
        return CaretMove::LineDown;
    case Qt::Key_PageUp:
        return CaretMove::PageUp;
    case Qt::Key_PageDown:
        return CaretMove::PageDown;
    default:
        return std::nullopt;
    }
}

} // namespace kolvex::ui
