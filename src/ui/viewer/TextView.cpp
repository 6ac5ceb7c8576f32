#include "ui/viewer/TextView.h"

#include "runtime/LineEnds.h"
#include "ui/viewer/SelectionCopy.h"
#include "ui/viewer/ViewerKeys.h"
#include "ui/viewer/WaitingSteps.h"
#include "viewer/ShownCell.h"
#include "viewer/ViewerDocument.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <climits>

namespace kolvex::ui {

namespace {

constexpr auto kIndexFollowInterval = std::chrono::milliseconds(100);

int clampedInt(std::uint64_t value) {
    return static_cast<int>(std::min<std::uint64_t>(value, INT_MAX));
}

} // namespace

TextView::TextView(QWidget* parent)
    : QAbstractScrollArea(parent), waiting_(new WaitingSteps(*this)),
      copying_(new SelectionCopy(*this)) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    indexTimer_.setInterval(kIndexFollowInterval);
    connect(&indexTimer_, &QTimer::timeout, this, &TextView::followIndex);
    setContent({});
}

TextView::~TextView() = default;

void TextView::setContent(std::string bytes) {
    setDocument(std::make_unique<ViewerDocument>(
        std::make_unique<ViewedFile>(std::move(bytes), ViewedFile::InMemory{})));
}

void TextView::setDocument(std::shared_ptr<ViewerDocument> text) {
    waiting_->drop();
    text_ = std::move(text);
    caret_ = {};
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
    if (linesComplete()) {
        indexTimer_.stop();
    } else {
        indexTimer_.start();
    }
}

ViewedFile& TextView::file() const {
    return text_->file();
}

// While the lines are being found, the scroll bars grow and what was not known yet gets painted.
void TextView::followIndex() {
    if (linesComplete() || file().state() != ViewedFile::State::Intact) {
        indexTimer_.stop();
    }
    updateScrollBars();
    waiting_->run();
    viewport()->update();
}

bool TextView::linesComplete() const {
    return text_->linesComplete();
}

void TextView::followGrowth() {
    updateScrollBars();
    indexTimer_.start();
}

int TextView::lineCount() const {
    return clampedInt(text_->shownLines());
}

QString TextView::lineText(int line) const {
    QString shown;
    ViewedLines::Reading reading;
    const std::optional<std::uint64_t> start =
        text_->lines().lineStart(static_cast<std::uint64_t>(line), reading);
    if (!start) {
        return shown;
    }
    text_->lines().walk(*start, UINT64_MAX, reading, [&](std::uint64_t, unsigned char code) {
        if (isLineEnd(code)) {
            return false;
        }
        shown.append(code == '\t' ? QChar(u'\t') : QChar(shownCell(code).character));
        return true;
    });
    return shown;
}

QString TextView::text() const {
    QStringList lines;
    for (int line = 0; line < lineCount(); ++line) {
        lines.append(lineText(line));
    }
    return lines.join(u'\n');
}

void TextView::select(std::uint64_t start, std::uint64_t end) {
    const std::uint64_t size = text_->shownEnd();
    caret_ = {std::min(start, size), std::min(end, size)};
    viewport()->update();
    offerSelection();
    waiting_->add([this, start = caret_.anchor, end = caret_.cursor] {
        if (!text_->indexed(end)) {
            return false;
        }
        // The end first, so that the start shows too when the view can hold both.
        return scrollTo(end, Scroll::ToMiddle) && scrollTo(start, Scroll::ToMiddle);
    });
}

void TextView::selectAll() {
    caret_ = {0, text_->shownEnd()};
    viewport()->update();
    offerSelection();
}

void TextView::copy() {
    copying_->copy(text_, caret_.start(), caret_.end());
}

// The selection also goes to the primary selection, as it is made.
void TextView::offerSelection() {
    copying_->offer(text_, caret_.start(), caret_.end());
}

// Where a click at point puts the cursor: at the boundary between cells nearest to it.
std::optional<std::uint64_t> TextView::offsetAt(QPoint point, ViewedLines::Reading& reading) const {
    const int lineHeight = fontMetrics().lineSpacing();
    const auto top = static_cast<std::uint64_t>(verticalScrollBar()->value());
    const std::uint64_t row =
        point.y() < 0 ? 0 : static_cast<std::uint64_t>(point.y() / lineHeight);
    const std::uint64_t lines = text_->shownLines();
    const std::uint64_t line = std::min(top + row, lines - 1);
    const qreal x = std::max<qreal>(0, point.x()) / columnWidth() + 0.5;
    // No further than just right of the view, so that a click costs no scan of a long line.
    const std::uint64_t column = static_cast<std::uint64_t>(horizontalScrollBar()->value()) +
                                 std::min(static_cast<std::uint64_t>(x), columns() + 1);
    const std::optional<ViewedLines::Cell> cell = text_->lines().cellAt(line, column, reading);
    return cell ? std::optional(cell->offset) : std::nullopt;
}

bool TextView::scrollTo(std::uint64_t offset, Scroll scroll) {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    if (!waiting_->fromHeld(text_, [&](ViewedLines::Reading& reading) {
            line = text_->lineOf(offset, reading);
            column = text_->lines().columnOf(line, offset, reading);
        })) {
        return false;
    }
    // The index may have gone past the line only now.
    updateScrollBars();
    const auto top = static_cast<std::uint64_t>(verticalScrollBar()->value());
    const auto shownRows = static_cast<std::uint64_t>(rows());
    if (line < top || line >= top + shownRows) {
        const std::uint64_t above = scroll == Scroll::ToMiddle ? shownRows / 2
                                    : line < top               ? 0
                                                               : shownRows - 1;
        verticalScrollBar()->setValue(clampedInt(line - std::min(line, above)));
    }
    const auto left = static_cast<std::uint64_t>(horizontalScrollBar()->value());
    // From the line's start when that shows the byte, else with the byte in the middle.
    if (column < left || column >= left + columns()) {
        horizontalScrollBar()->setValue(
            clampedInt(column < columns() ? 0 : column - columns() / 2));
    }
    return true;
}

// The move needs the caret's line, the scroll the line it goes to: a large file's index may reach
// either only later.
void TextView::moveCaret(CaretMove move) {
    waiting_->add([this, move] {
        if (!text_->indexed(caret_.cursor)) {
            return false;
        }
        Caret moved = caret_;
        std::optional<std::uint64_t> cursor;
        if (!waiting_->fromHeld(
                text_,
                [&](ViewedLines::Reading& reading) {
                    // A selection begun by keys alone starts where the view stands.
                    const auto top = static_cast<std::uint64_t>(verticalScrollBar()->value());
                    const auto shown = [&](std::uint64_t line) {
                        return line >= top && line < top + static_cast<std::uint64_t>(rows());
                    };
                    if (moved.empty() && !shown(text_->lineOf(moved.cursor, reading))) {
                        moved.anchor = moved.cursor = text_->lineStart(top, reading);
                    }
                    cursor = movedCursor(*text_, moved.cursor, move,
                                         static_cast<std::uint64_t>(rows()), reading);
                }) ||
            !cursor) {
            return false;
        }
        caret_ = {moved.anchor, *cursor};
        viewport()->update();
        offerSelection();
        return true;
    });
    waiting_->add([this] {
        if (!text_->indexed(caret_.cursor)) {
            return false;
        }
        return scrollTo(caret_.cursor, Scroll::Least);
    });
}

void TextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (const std::optional<CaretMove> move = shiftedCaretMove(*event)) {
        moveCaret(*move);
        return;
    }
    // Ctrl+Home and Ctrl+End take the caret to the text's start or end, so that a selection with
    // Shift begins there.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
        (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        if (event->key() == Qt::Key_Home) {
            waiting_->drop();
            caret_ = {};
            verticalScrollBar()->setValue(verticalScrollBar()->minimum());
            horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
            viewport()->update();
            return;
        }
        // The view follows the lines found until the index has found the last.
        waiting_->add([this] {
            caret_.anchor = caret_.cursor = text_->shownEnd();
            updateScrollBars();
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
            viewport()->update();
            return text_->indexed(caret_.cursor);
        });
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    waiting_->drop();
    // The line clicked may lie in a block never read, shown blank: the click waits for it.
    waiting_->add([this, point = event->position().toPoint(),
                   extend = event->modifiers().testFlag(Qt::ShiftModifier)] {
        std::optional<std::uint64_t> cursor;
        if (!waiting_->fromHeld(
                text_, [&](ViewedLines::Reading& reading) { cursor = offsetAt(point, reading); }) ||
            !cursor) {
            return false;
        }
        caret_.cursor = *cursor;
        if (!extend) {
            caret_.anchor = caret_.cursor;
        }
        viewport()->update();
        return true;
    });
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        waiting_->add([this] {
            offerSelection();
            return true;
        });
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        return;
    }
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls that way.
    if (point.y() < 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    } else if (point.y() >= viewport()->height()) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    }
    // Over a block never read the selection follows once the block is there and the mouse moves.
    std::optional<std::uint64_t> cursor;
    if (waiting_->empty() &&
        waiting_->fromHeld(
            text_, [&](ViewedLines::Reading& reading) { cursor = offsetAt(point, reading); }) &&
        cursor) {
        caret_.cursor = *cursor;
        viewport()->update();
    }
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copying = menu.addAction(QStringLiteral("Копировать"), this, &TextView::copy);
    copying->setEnabled(!caret_.empty());
    menu.addAction(QStringLiteral("Выделить всё"), this, &TextView::selectAll);
    menu.exec(event->globalPos());
}

void TextView::paintEvent(QPaintEvent* event) {
    // A paint reads nothing: it shows what is held, and asks for the rest to be read meanwhile.
    ViewedLines::Reading held = ViewedLines::heldOnly();
    paintLines(event, held);
    if (held.missingBlock) {
        waiting_->readBlock(text_, *held.missingBlock);
    }
}

void TextView::paintLines(QPaintEvent* event, ViewedLines::Reading& reading) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().base());
    painter.setPen(palette().text().color());
    const int lineHeight = fontMetrics().lineSpacing();
    const int baseline = fontMetrics().ascent();
    const qreal charWidth = columnWidth();
    const auto firstColumn = static_cast<std::uint64_t>(horizontalScrollBar()->value());
    const std::uint64_t selectedFrom = caret_.start();
    const std::uint64_t selectedTo = caret_.end();
    for (int row = 0, top = 0; top < viewport()->height(); ++row, top += lineHeight) {
        const bool shown = rowCells(
            row, reading,
            [&](std::uint64_t offset, unsigned char code, std::uint64_t from, std::uint64_t to) {
                const bool selected = offset >= selectedFrom && offset < selectedTo;
                const QRectF cell(static_cast<qreal>(from - firstColumn) * charWidth, top,
                                  static_cast<qreal>(to - from) * charWidth, lineHeight);
                const ShownCell shownAs = shownCell(code);
                if (isLineEnd(code) || code == '\t') {
                    if (selected) {
                        painter.fillRect(cell, palette().highlight());
                    }
                } else if (shownAs.inverted) {
                    painter.fillRect(cell,
                                     selected ? palette().highlightedText() : palette().text());
                    painter.setPen(selected ? palette().highlight().color()
                                            : palette().base().color());
                    painter.drawText(cell, Qt::AlignCenter, QChar(shownAs.character));
                    painter.setPen(palette().text().color());
                } else {
                    if (selected) {
                        painter.fillRect(cell, palette().highlight());
                        painter.setPen(palette().highlightedText().color());
                    }
                    painter.drawText(QPointF(cell.x(), top + baseline),
                                     QString(QChar(shownAs.character)));
                    if (selected) {
                        painter.setPen(palette().text().color());
                    }
                }
            });
        if (!shown) {
            break;
        }
    }
}

QString TextView::shownRow(int row) const {
    QString shown;
    ViewedLines::Reading held = ViewedLines::heldOnly();
    rowCells(row, held,
             [&](std::uint64_t, unsigned char code, std::uint64_t from, std::uint64_t to) {
                 if (code == '\t') {
                     shown.append(QString(static_cast<qsizetype>(to - from), u' '));
                 } else if (!isLineEnd(code)) {
                     shown.append(QChar(shownCell(code).character));
                 }
             });
    return shown;
}

// One character per cell of the grid, so that columns line up in any font.
template <typename Visit>
bool TextView::rowCells(int row, ViewedLines::Reading& reading, Visit visit) const {
    const std::uint64_t line =
        static_cast<std::uint64_t>(verticalScrollBar()->value()) + static_cast<std::uint64_t>(row);
    if (line >= text_->shownLines()) {
        return false;
    }
    const auto firstColumn = static_cast<std::uint64_t>(horizontalScrollBar()->value());
    text_->lines().cellsOf(line, firstColumn, firstColumn + columns() + 2, reading, visit);
    return true;
}

qreal TextView::columnWidth() const {
    return QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
}

int TextView::rows() const {
    return std::max(1, viewport()->height() / fontMetrics().lineSpacing());
}

std::uint64_t TextView::columns() const {
    return static_cast<std::uint64_t>(
        std::max(1, static_cast<int>(viewport()->width() / columnWidth())));
}

// Also when a scroll bar comes or goes: a view that showed the end of every line goes on doing so.
// Only a range set from every line says where the end is: until the scroll bar follows the
// index, its maximum is that of the lines found before, and a view there is not at the end.
void TextView::resizeEvent(QResizeEvent* event) {
    const bool atEnd =
        rangeOfAllLines_ && verticalScrollBar()->value() == verticalScrollBar()->maximum();
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    if (atEnd) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

void TextView::updateScrollBars() {
    // Before the count: lines found after it would be missing from a range called complete.
    rangeOfAllLines_ = linesComplete();
    const int shownRows = rows();
    const int shownColumns = clampedInt(columns());
    verticalScrollBar()->setRange(0, std::max(0, lineCount() - shownRows));
    verticalScrollBar()->setPageStep(shownRows);
    horizontalScrollBar()->setRange(
        0, std::max(0, clampedInt(text_->index().widestColumns()) - shownColumns));
    horizontalScrollBar()->setPageStep(shownColumns);
}

} // namespace kolvex::ui
