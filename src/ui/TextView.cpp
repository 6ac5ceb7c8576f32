/*
 * Shows bytes as a scrollable grid of equal cells, one byte to a cell except for tabs. setContent
 * scans the bytes once for the line starts and the widest line, from which updateScrollBars sets
 * the ranges. The scroll bars count lines and columns, not pixels, so paintEvent takes its first
 * line straight from the vertical bar and paintLine its first column from the horizontal one. The
 * scan and the painting must agree on tab stops, or the horizontal range would not fit what is
 * drawn.
 */
#include "ui/TextView.h"

#include "ui/ViewText.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cstring>

namespace kolvex::ui {

namespace {

constexpr std::size_t kTabWidth = 8;

std::size_t nextTabStop(std::size_t column) {
    // A tab moves at least one column: from 3 to 8, from 8 to 16.
    return (column / kTabWidth + 1) * kTabWidth;
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

int clampedInt(std::size_t value) {
    // Scroll bars and line numbers are int, so larger counts stop at INT_MAX.
    return static_cast<int>(std::min<std::size_t>(value, INT_MAX));
}

} // namespace

// lineStarts_ holds at least one entry, so an empty text is one empty line.
TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent), lineStarts_{0} {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    viewport()->setBackgroundRole(QPalette::Base);
}

void TextView::setContent(std::string bytes) {
    bytes_ = std::move(bytes);
    lineStarts_.assign(1, 0);
    widestColumns_ = 0;
    std::size_t column = 0;
    const std::size_t size = bytes_.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = bytes_[i];
        if (isLineEnd(c)) {
            // CR LF is passed as one line end; otherwise it would add an empty line.
            if (c == '\r' && i + 1 < size && bytes_[i + 1] == '\n') {
                ++i;
            }
            // The next line starts after the terminator, even at the end of the bytes: "a\n" gives
            // the starts 0 and 2, thus two lines.
            lineStarts_.push_back(i + 1);
            widestColumns_ = std::max(widestColumns_, column);
            column = 0;
        } else {
            column = c == '\t' ? nextTabStop(column) : column + 1;
        }
    }
    // The last line has no terminator to trigger the measurement in the loop.
    widestColumns_ = std::max(widestColumns_, column);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

int TextView::lineCount() const {
    return clampedInt(lineStarts_.size());
}

QString TextView::lineText(int line) const {
    const auto index = static_cast<std::size_t>(line);
    QString shown;
    for (std::size_t pos = lineBegin(index), end = lineEnd(index); pos < end; ++pos) {
        const auto code = static_cast<unsigned char>(bytes_[pos]);
        shown.append(code == '\t' ? QChar(u'\t') : QChar(shownCell(code).character));
    }
    return shown;
}

QString TextView::text() const {
    QStringList lines;
    for (int line = 0; line < lineCount(); ++line) {
        lines.append(lineText(line));
    }
    return lines.join(u'\n');
}

std::size_t TextView::lineBegin(std::size_t line) const {
    return lineStarts_[line];
}

std::size_t TextView::lineEnd(std::size_t line) const {
    // The last line runs to the end of the bytes, with no terminator to take off.
    if (line + 1 == lineStarts_.size()) {
        return bytes_.size();
    }
    std::size_t end = lineStarts_[line + 1] - 1;
    // For "a\r\nb" the second line starts at 3, so end goes from 2 to 1 and leaves "a". The test
    // against the line's start keeps an empty line from looking at the byte before it.
    if (bytes_[end] == '\n' && end > lineStarts_[line] && bytes_[end - 1] == '\r') {
        --end;
    }
    return end;
}

void TextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().base());
    painter.setPen(palette().text().color());
    const int lineHeight = fontMetrics().lineSpacing();
    auto line = static_cast<std::size_t>(verticalScrollBar()->value());
    for (int top = 0; top < viewport()->height() && line < lineStarts_.size();
         top += lineHeight, ++line) {
        paintLine(painter, line, top);
    }
}

void TextView::paintLine(QPainter& painter, std::size_t line, int top) const {
    const qreal charWidth = columnWidth();
    const int lineHeight = fontMetrics().lineSpacing();
    const int baseline = top + fontMetrics().ascent();
    const auto firstColumn = static_cast<std::size_t>(horizontalScrollBar()->value());
    // The extra columns cover the cells cut off at the right edge.
    const std::size_t lastColumn =
        firstColumn + static_cast<std::size_t>(viewport()->width() / charWidth) + 2;
    const std::size_t end = lineEnd(line);
    std::size_t pos = lineBegin(line);
    std::size_t column = 0;

    // Skip what lies left of the view without converting it: a long line costs only a scan.
    while (pos < end && column < firstColumn) {
        if (bytes_[pos] == '\t') {
            // A tab reaching past the left edge is left to the loop below, which moves column
            // beyond firstColumn before anything is drawn; so the unsigned subtraction there can't
            // wrap.
            if (nextTabStop(column) > firstColumn) {
                break;
            }
            column = nextTabStop(column);
            ++pos;
            continue;
        }
        // Without tabs each byte is one column, so the run up to the next tab is skipped in one
        // step, at most as far as firstColumn.
        const void* tab = std::memchr(bytes_.data() + pos, '\t', end - pos);
        const std::size_t runEnd =
            tab ? static_cast<std::size_t>(static_cast<const char*>(tab) - bytes_.data()) : end;
        const std::size_t step = std::min(runEnd - pos, firstColumn - column);
        pos += step;
        column += step;
    }

    // One character per cell of the grid, so that columns line up in any font.
    for (; pos < end && column < lastColumn; ++pos) {
        const auto code = static_cast<unsigned char>(bytes_[pos]);
        if (code == '\t') {
            column = nextTabStop(column);
            continue;
        }
        const qreal x = static_cast<qreal>(column - firstColumn) * charWidth;
        const ShownCell shown = shownCell(code);
        if (shown.inverted) {
            const QRectF cell(x, top, charWidth, lineHeight);
            painter.fillRect(cell, palette().text());
            painter.setPen(palette().base().color());
            painter.drawText(cell, Qt::AlignCenter, QChar(shown.character));
            // The pen is put back for the plain characters that follow.
            painter.setPen(palette().text().color());
        } else {
            painter.drawText(QPointF(x, baseline), QString(QChar(shown.character)));
        }
        ++column;
    }
}

qreal TextView::columnWidth() const {
    return QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
}

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void TextView::updateScrollBars() {
    // At least one row, and below one column, even when the viewport is smaller than a cell.
    const int rows = std::max(1, viewport()->height() / fontMetrics().lineSpacing());
    const int columns = std::max(1, static_cast<int>(viewport()->width() / columnWidth()));
    // The last value puts the last line at the bottom: 100 lines with 30 rows give 0 to 70.
    verticalScrollBar()->setRange(0, std::max(0, lineCount() - rows));
    verticalScrollBar()->setPageStep(rows);
    horizontalScrollBar()->setRange(0, std::max(0, clampedInt(widestColumns_) - columns));
    horizontalScrollBar()->setPageStep(columns);
}

} // namespace kolvex::ui
