#include "ui/viewer/TextView.h"

#include "runtime/CodePage.h"
#include "runtime/LineEnds.h"
#include "ui/FileQuery.h"
#include "ui/MessageBox.h"
#include "viewer/ShownCell.h"
#include "viewer/TabStops.h"
#include "viewer/ViewerDocument.h"
#include "words/OutcomeWords.h"
#include "words/ViewerWords.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <new>

namespace kolvex::ui {

namespace {

constexpr auto kIndexFollowInterval = std::chrono::milliseconds(100);

int clampedInt(std::uint64_t value) {
    return static_cast<int>(std::min<std::uint64_t>(value, INT_MAX));
}

QString windows1251Text(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        text.append(QChar(static_cast<char16_t>(fromWindows1251(static_cast<unsigned char>(c)))));
    }
    return text;
}

} // namespace

TextView::TextView(QWidget* parent)
    : QAbstractScrollArea(parent), blockReading_(new FileQuery(this)),
      copying_(new FileQuery(this)), offering_(new FileQuery(this)) {
    blockReading_->setObjectName(QStringLiteral("blockReading"));
    copying_->setObjectName(QStringLiteral("copying"));
    offering_->setObjectName(QStringLiteral("offering"));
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
    dropWaiting();
    text_ = std::move(text);
    anchor_ = cursor_ = 0;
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
    runWaiting();
    viewport()->update();
}

void TextView::whenIndexed(std::function<bool()> step) {
    waiting_.push_back(std::move(step));
    runWaiting();
}

void TextView::runWaiting() {
    // A step may add another behind it.
    while (!waiting_.empty()) {
        const std::function<bool()> step = waiting_.front();
        if (!step()) {
            break;
        }
        waiting_.pop_front();
    }
    viewport()->setCursor(waiting_.empty() ? Qt::IBeamCursor : Qt::BusyCursor);
}

// A click or Ctrl+Home needs no index and puts the caret elsewhere: what waited is moot.
void TextView::dropWaiting() {
    waiting_.clear();
    viewport()->setCursor(Qt::IBeamCursor);
}

bool TextView::linesComplete() const {
    const LineIndex& index = text_->index();
    return index.finished() && index.scannedBytes() >= file().size();
}

void TextView::followGrowth() {
    updateScrollBars();
    indexTimer_.start();
}

int TextView::lineCount() const {
    return clampedInt(shownLines());
}

// Once the file changed or failed, the text ends where what was read of it ends.
std::uint64_t TextView::shownEnd() const {
    if (file().state() == ViewedFile::State::Intact) {
        return file().size();
    }
    const LineIndex& index = text_->index();
    return index.finished() ? file().readableEnd()
                            : std::min(file().readableEnd(), index.scannedBytes());
}

// The lines found, up to the one that holds the text's last byte shown.
std::uint64_t TextView::shownLines() const {
    const std::uint64_t lines = text_->index().lineCount();
    if (file().state() == ViewedFile::State::Intact || file().held()) {
        return lines;
    }
    // Found in what is held: nothing more can be read.
    const std::uint64_t end = shownEnd();
    return end == 0 ? 1 : std::min(lines, text_->lines().lineOf(end - 1) + 1);
}

// Calls visit(offset, code) for each byte of the text from offset on, until it returns false or
// the text ends (or cannot be read any more).
template <typename Visit> void TextView::walk(std::uint64_t offset, Visit visit) const {
    for (;;) {
        // A paint takes only what is held, and asks for the rest to be read meanwhile.
        const std::string_view piece = heldOnly_ ? file().heldPiece(offset) : file().piece(offset);
        if (piece.empty()) {
            return;
        }
        for (const char c : piece) {
            if (!visit(offset, static_cast<unsigned char>(c))) {
                return;
            }
            ++offset;
        }
    }
}

ViewedLines::Reading TextView::reading() const {
    return heldOnly_ ? ViewedLines::Reading::HeldOnly : ViewedLines::Reading::AsNeeded;
}

std::uint64_t TextView::lineStart(std::uint64_t line) const {
    return text_->lines().lineStart(line, reading()).value_or(file().size());
}

unsigned char TextView::byteAt(std::uint64_t offset) const {
    const std::string_view piece = heldOnly_ ? file().heldPiece(offset) : file().piece(offset);
    return piece.empty() ? 0 : static_cast<unsigned char>(piece.front());
}

QString TextView::lineText(int line) const {
    QString shown;
    const std::optional<std::uint64_t> start =
        text_->lines().lineStart(static_cast<std::uint64_t>(line));
    if (!start) {
        return shown;
    }
    walk(*start, [&](std::uint64_t, unsigned char code) {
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

std::uint64_t TextView::selectionStart() const {
    return std::min(anchor_, cursor_);
}

std::uint64_t TextView::selectionEnd() const {
    return std::max(anchor_, cursor_);
}

void TextView::select(std::uint64_t start, std::uint64_t end) {
    const std::uint64_t size = shownEnd();
    anchor_ = std::min(start, size);
    cursor_ = std::min(end, size);
    viewport()->update();
    offerSelection();
    whenIndexed([this, start = anchor_, end = cursor_] {
        if (!indexed(end)) {
            return false;
        }
        // The end first, so that the start shows too when the view can hold both.
        return scrollTo(end, Scroll::ToMiddle) && scrollTo(start, Scroll::ToMiddle);
    });
}

void TextView::selectAll() {
    anchor_ = 0;
    cursor_ = shownEnd();
    viewport()->update();
    offerSelection();
}

std::optional<QString> TextView::heldSelection() const {
    const std::uint64_t start = selectionStart();
    const std::uint64_t end = selectionEnd();
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(end - start));
    heldOnly_ = true;
    walk(start, [&](std::uint64_t offset, unsigned char code) {
        if (offset == end) {
            return false;
        }
        bytes.push_back(static_cast<char>(code));
        return true;
    });
    heldOnly_ = false;
    if (bytes.size() != end - start) {
        return std::nullopt;
    }
    return windows1251Text(bytes);
}

void TextView::copy() {
    const std::uint64_t start = selectionStart();
    const std::uint64_t end = selectionEnd();
    if (start == end) {
        return;
    }
    if (end - start > kCopyLimit) {
        showExclamation(
            this, QString::fromStdString(kolvex::words::selectionTooLarge(end - start, kCopyLimit)),
            QString::fromUtf8(kolvex::words::kTitle));
        return;
    }
    putSelection(QClipboard::Clipboard);
}

// The selection also goes to the primary selection, for a middle click elsewhere, as it is
// made: silently left out when it is too large or cannot be read.
void TextView::offerSelection() {
    const std::uint64_t start = selectionStart();
    const std::uint64_t end = selectionEnd();
    if (!QGuiApplication::clipboard()->supportsSelection() || start == end ||
        end - start > kCopyLimit) {
        return;
    }
    putSelection(QClipboard::Selection);
}

// What is held is put at once; a selection with parts never read is read off the window's
// thread and put when it comes. A part that can no longer be read is not put as if it were
// the whole.
void TextView::putSelection(QClipboard::Mode mode) {
    const auto put = [this, mode](const SelectedText& selected) {
        if (selected.text) {
            QGuiApplication::clipboard()->setText(*selected.text, mode);
        } else if (selected.outOfMemory && mode == QClipboard::Clipboard) {
            showExclamation(this, QString::fromUtf8(kolvex::words::kSelectionOutOfMemory),
                            QString::fromUtf8(kolvex::words::kTitle));
        }
    };
    FileQuery* reading = mode == QClipboard::Clipboard ? copying_ : offering_;
    reading->drop();
    try {
        if (std::optional<QString> held = heldSelection()) {
            put({std::move(held), false});
            return;
        }
    } catch (const std::bad_alloc&) {
        put({std::nullopt, true});
        return;
    }
    reading->ask(
        [text = text_, start = selectionStart(), end = selectionEnd()] {
            try {
                std::string bytes(static_cast<std::size_t>(end - start), '\0');
                if (text->file().read(start, bytes.data(), bytes.size()) != bytes.size()) {
                    return SelectedText{};
                }
                return SelectedText{windows1251Text(bytes), false};
            } catch (const std::bad_alloc&) {
                return SelectedText{std::nullopt, true};
            }
        },
        put);
}

namespace {

// Where a match is, from the selection on and round the text's end.
template <typename Text>
std::optional<std::uint64_t> findAround(const ByteSearch& search, const Text& text,
                                        std::uint64_t from, std::uint64_t after, bool backward) {
    if (backward) {
        const std::optional<std::uint64_t> found = search.previous(text, 0, from);
        return found ? found : search.previous(text, from, text.size());
    }
    const std::optional<std::uint64_t> found = search.next(text, after, text.size());
    return found ? found : search.next(text, 0, after);
}

} // namespace

std::function<std::optional<std::uint64_t>()>
TextView::finder(const std::string& codes, ByteSearch::Case letterCase, bool backward) const {
    const std::uint64_t from = selectionStart();
    const std::uint64_t after = selectionStart() == selectionEnd() ? from : from + 1;
    ByteSearch search(codes, letterCase);
    if (file().state() == ViewedFile::State::Intact || file().held()) {
        return [text = text_, search = std::move(search), from, after, backward] {
            return findAround(search, text->file(), from, after, backward);
        };
    }
    // The file can no longer be read: what it holds is searched, as it is what is shown.
    return [held = std::make_shared<const HeldText>(file().heldText(shownEnd())),
            search = std::move(search), from, after,
            backward] { return findAround(search, *held, from, after, backward); };
}

// A line end just before the scanned part's end may be a CR whose LF is still to come: the
// line after it is known only once the index has gone past it. An index stopped by a change or
// a failure goes no further.
bool TextView::indexed(std::uint64_t offset) const {
    const LineIndex& index = text_->index();
    return offset == 0 || index.finished() || index.scannedBytes() > offset ||
           file().state() != ViewedFile::State::Intact;
}

// The line of a byte; the last line found for one the index has not reached (see indexed).
std::uint64_t TextView::lineOf(std::uint64_t offset) const {
    if (!indexed(offset)) {
        return text_->index().lineCount() - 1;
    }
    return text_->lines().lineOf(offset, reading());
}

// A step's work on what is held only: when it needed a block not held, that is read off the
// window's thread and the step is tried again once it is there.
template <typename Work> bool TextView::fromHeld(Work work) {
    heldOnly_ = true;
    file().takeMissingBlock();
    work();
    heldOnly_ = false;
    if (const std::optional<std::uint64_t> missing = file().takeMissingBlock()) {
        readBlock(*missing);
        return false;
    }
    return true;
}

// The byte whose cell holds column in line, or the line's end when the line is shorter; nothing
// while the index has not reached it.
std::optional<std::uint64_t> TextView::offsetInLine(std::uint64_t line,
                                                    std::uint64_t column) const {
    const std::optional<ViewedLines::Cell> cell = text_->lines().cellAt(line, column, reading());
    return cell ? std::optional(cell->offset) : std::nullopt;
}

// Where a click at point puts the cursor: at the boundary between cells nearest to it.
std::optional<std::uint64_t> TextView::offsetAt(QPoint point) const {
    const int lineHeight = fontMetrics().lineSpacing();
    const auto top = static_cast<std::uint64_t>(verticalScrollBar()->value());
    const std::uint64_t row =
        point.y() < 0 ? 0 : static_cast<std::uint64_t>(point.y() / lineHeight);
    const std::uint64_t lines = shownLines();
    const std::uint64_t line = std::min(top + row, lines - 1);
    const qreal x = std::max<qreal>(0, point.x()) / columnWidth() + 0.5;
    // No further than just right of the view, so that a click costs no scan of a long line.
    const std::uint64_t column = static_cast<std::uint64_t>(horizontalScrollBar()->value()) +
                                 std::min(static_cast<std::uint64_t>(x), columns() + 1);
    return offsetInLine(line, column);
}

bool TextView::scrollTo(std::uint64_t offset, Scroll scroll) {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    if (!fromHeld([&] {
            line = lineOf(offset);
            column = text_->lines().columnOf(line, offset, reading());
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

// Where Shift with a movement key takes the cursor from cursor; nothing while the index has not
// reached where it goes.
std::optional<std::uint64_t> TextView::moved(std::uint64_t cursor, int key,
                                             Qt::KeyboardModifiers modifiers) const {
    const std::uint64_t size = shownEnd();
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    switch (key) {
    case Qt::Key_Left:
        if (cursor == 0) {
            return 0;
        }
        // A CR LF is one step.
        return cursor >= 2 && byteAt(cursor - 1) == '\n' && byteAt(cursor - 2) == '\r' ? cursor - 2
                                                                                       : cursor - 1;
    case Qt::Key_Right:
        if (cursor >= size) {
            return size;
        }
        return byteAt(cursor) == '\r' && byteAt(cursor + 1) == '\n' ? cursor + 2 : cursor + 1;
    case Qt::Key_Home:
        return control ? 0 : lineStart(lineOf(cursor));
    case Qt::Key_End:
        return control ? size : text_->lines().lineEnd(lineOf(cursor), reading());
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const std::uint64_t line = lineOf(cursor);
        const std::uint64_t column = text_->lines().columnOf(line, cursor, reading());
        const auto step = key == Qt::Key_Up || key == Qt::Key_Down
                              ? std::uint64_t{1}
                              : static_cast<std::uint64_t>(rows());
        const bool up = key == Qt::Key_Up || key == Qt::Key_PageUp;
        const std::uint64_t lines = shownLines();
        if (up ? line == 0 : line + 1 >= lines) {
            return up ? 0 : size;
        }
        const std::uint64_t target =
            up ? line - std::min(line, step) : std::min(line + step, lines - 1);
        return offsetInLine(target, column);
    }
    default:
        return cursor;
    }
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
    static constexpr int kMovementKeys[] = {Qt::Key_Left, Qt::Key_Right,  Qt::Key_Up,
                                            Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                                            Qt::Key_Home, Qt::Key_End};
    if (event->modifiers().testFlag(Qt::ShiftModifier) &&
        std::find(std::begin(kMovementKeys), std::end(kMovementKeys), event->key()) !=
            std::end(kMovementKeys)) {
        // The move needs the caret's line, the scroll the line it goes to: a large file's
        // index may reach either only later.
        whenIndexed([this, key = event->key(), modifiers = event->modifiers()] {
            if (!indexed(cursor_)) {
                return false;
            }
            std::uint64_t anchor = anchor_;
            std::optional<std::uint64_t> cursor = cursor_;
            if (!fromHeld([&] {
                    // A selection begun by keys alone starts where the view stands.
                    const auto top = static_cast<std::uint64_t>(verticalScrollBar()->value());
                    if (anchor == *cursor &&
                        (lineOf(*cursor) < top ||
                         lineOf(*cursor) >= top + static_cast<std::uint64_t>(rows()))) {
                        anchor = *cursor = lineStart(top);
                    }
                    cursor = moved(*cursor, key, modifiers);
                }) ||
                !cursor) {
                return false;
            }
            anchor_ = anchor;
            cursor_ = *cursor;
            viewport()->update();
            offerSelection();
            return true;
        });
        whenIndexed([this] {
            if (!indexed(cursor_)) {
                return false;
            }
            return scrollTo(cursor_, Scroll::Least);
        });
        return;
    }
    // Ctrl+Home and Ctrl+End take the caret to the text's start or end, so that a selection with
    // Shift begins there.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
        (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        if (event->key() == Qt::Key_Home) {
            dropWaiting();
            anchor_ = cursor_ = 0;
            verticalScrollBar()->setValue(verticalScrollBar()->minimum());
            horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
            viewport()->update();
            return;
        }
        // The view follows the lines found until the index has found the last.
        whenIndexed([this] {
            anchor_ = cursor_ = shownEnd();
            updateScrollBars();
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
            viewport()->update();
            return indexed(cursor_);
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
    dropWaiting();
    // The line clicked may lie in a block never read, shown blank: the click waits for it.
    whenIndexed([this, point = event->position().toPoint(),
                 extend = event->modifiers().testFlag(Qt::ShiftModifier)] {
        std::optional<std::uint64_t> cursor;
        if (!fromHeld([&] { cursor = offsetAt(point); }) || !cursor) {
            return false;
        }
        cursor_ = *cursor;
        if (!extend) {
            anchor_ = cursor_;
        }
        viewport()->update();
        return true;
    });
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        whenIndexed([this] {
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
    if (waiting_.empty() && fromHeld([&] { cursor = offsetAt(point); }) && cursor) {
        cursor_ = *cursor;
        viewport()->update();
    }
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copying = menu.addAction(QStringLiteral("Копировать"), this, &TextView::copy);
    copying->setEnabled(selectionStart() != selectionEnd());
    menu.addAction(QStringLiteral("Выделить всё"), this, &TextView::selectAll);
    menu.exec(event->globalPos());
}

void TextView::paintEvent(QPaintEvent* event) {
    heldOnly_ = true;
    file().takeMissingBlock();
    paintLines(event);
    heldOnly_ = false;
    if (const std::optional<std::uint64_t> missing = file().takeMissingBlock()) {
        readBlock(*missing);
    }
}

// A block that a paint found missing is read off the window's thread and painted once it is
// there; the lines in it stay blank meanwhile.
void TextView::readBlock(std::uint64_t index) {
    if (blockReading_->pending() && readingBlock_ == index) {
        return;
    }
    readingBlock_ = index;
    blockReading_->ask(
        [text = text_, index] {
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
        [this, index](std::string bytes) {
            // Nothing read: the file changed or failed, which the viewer's notice says.
            if (!bytes.empty()) {
                file().keepBlock(index, std::move(bytes));
                viewport()->update();
            }
            runWaiting();
        });
}

void TextView::paintLines(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().base());
    painter.setPen(palette().text().color());
    const int lineHeight = fontMetrics().lineSpacing();
    const int baseline = fontMetrics().ascent();
    const qreal charWidth = columnWidth();
    const auto firstColumn = static_cast<std::uint64_t>(horizontalScrollBar()->value());
    const std::uint64_t selectedFrom = selectionStart();
    const std::uint64_t selectedTo = selectionEnd();
    for (int row = 0, top = 0; top < viewport()->height(); ++row, top += lineHeight) {
        const bool shown = rowCells(row, [&](std::uint64_t offset, unsigned char code,
                                             std::uint64_t from, std::uint64_t to) {
            const bool selected = offset >= selectedFrom && offset < selectedTo;
            const QRectF cell(static_cast<qreal>(from - firstColumn) * charWidth, top,
                              static_cast<qreal>(to - from) * charWidth, lineHeight);
            const ShownCell shownAs = shownCell(code);
            if (isLineEnd(code) || code == '\t') {
                if (selected) {
                    painter.fillRect(cell, palette().highlight());
                }
            } else if (shownAs.inverted) {
                painter.fillRect(cell, selected ? palette().highlightedText() : palette().text());
                painter.setPen(selected ? palette().highlight().color() : palette().base().color());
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
    heldOnly_ = true;
    rowCells(row, [&](std::uint64_t, unsigned char code, std::uint64_t from, std::uint64_t to) {
        if (code == '\t') {
            shown.append(QString(static_cast<qsizetype>(to - from), u' '));
        } else if (!isLineEnd(code)) {
            shown.append(QChar(shownCell(code).character));
        }
    });
    heldOnly_ = false;
    return shown;
}

// One character per cell of the grid, so that columns line up in any font.
template <typename Visit> bool TextView::rowCells(int row, Visit visit) const {
    const std::uint64_t line =
        static_cast<std::uint64_t>(verticalScrollBar()->value()) + static_cast<std::uint64_t>(row);
    if (line >= shownLines()) {
        return false;
    }
    const auto firstColumn = static_cast<std::uint64_t>(horizontalScrollBar()->value());
    const std::uint64_t lastColumn = firstColumn + columns() + 2;
    // From the cell at the view's left edge, found near it however long the line.
    const std::optional<ViewedLines::Cell> first =
        text_->lines().cellAt(line, firstColumn, reading());
    if (!first) {
        return true;
    }
    std::uint64_t column = first->column;
    walk(first->offset, [&](std::uint64_t offset, unsigned char code) {
        if (isLineEnd(code) || column >= lastColumn) {
            if (isLineEnd(code) && column >= firstColumn) {
                visit(offset, code, column, column + 1);
            }
            return false;
        }
        const std::uint64_t next = columnAfter(column, code);
        if (next > firstColumn) {
            visit(offset, code, std::max(column, firstColumn), next);
        }
        column = next;
        return true;
    });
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
