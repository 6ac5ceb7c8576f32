#pragma once

#include "viewer/Caret.h"
#include "viewer/ViewedLines.h"

#include <QAbstractScrollArea>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kolvex {
class ViewedFile;
class ViewerDocument;
} // namespace kolvex

namespace kolvex::ui {

class SelectionCopy;
class WaitingSteps;

// A read-only view of a text of any size: it reads the file as it is looked at and converts and
// paints only the lines in sight, while the lines of a large file are still being found. CR LF,
// LF and CR end a line; tabs stop every eight columns; what a cell shows is shownCell's.
//
// The selection is a Caret: a click or Shift with the movement keys sets it, Ctrl+A takes
// everything, Ctrl+C and the context menu copy it (SelectionCopy).
class TextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TextView(QWidget* parent = nullptr);
    ~TextView() override;

    // A text held in memory.
    void setContent(std::string bytes);
    // A file opened for viewing, with its lines.
    void setDocument(std::shared_ptr<ViewerDocument> text);
    ViewedFile& file() const;
    // The file with its lines, for work on it that may outlive the view.
    const std::shared_ptr<ViewerDocument>& document() const { return text_; }

    // The characters shown, one per cell (see shownCell; a tab stays a tab), of the lines found so
    // far; for tests and small texts.
    int lineCount() const;
    QString lineText(int line) const;
    QString text() const;
    // What the row in sight shows, as the paint draws it from what is held: a character per cell
    // (see shownCell), a tab's cells as spaces.
    QString shownRow(int row) const;
    // Whether every line of the text has been found.
    bool linesComplete() const;
    // The file grew: its new lines are shown as they are found.
    void followGrowth();

    std::uint64_t selectionStart() const { return caret_.start(); }
    std::uint64_t selectionEnd() const { return caret_.end(); }
    // Selects [start, end) and scrolls so that it shows.
    void select(std::uint64_t start, std::uint64_t end);
    void selectAll();
    // Puts the selection on the clipboard; refuses one above SelectionCopy::kCopyLimit.
    void copy();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void paintLines(QPaintEvent* event, ViewedLines::Reading& reading);
    // Calls visit(offset, code, from, to) for each byte of the row whose cell shows, with the
    // columns [from, to) of it in sight, and for the line's end; false past the last line.
    template <typename Visit>
    bool rowCells(int row, ViewedLines::Reading& reading, Visit visit) const;
    // How far to scroll to a byte out of sight: as little as shows it, or to the view's middle.
    enum class Scroll { Least, ToMiddle };
    std::optional<std::uint64_t> offsetAt(QPoint point, ViewedLines::Reading& reading) const;
    // False when it waits for a block to be read.
    bool scrollTo(std::uint64_t offset, Scroll scroll);
    void moveCaret(CaretMove move);
    void offerSelection();
    qreal columnWidth() const;
    int rows() const;
    std::uint64_t columns() const;
    void updateScrollBars();
    void followIndex();

    std::shared_ptr<ViewerDocument> text_;
    WaitingSteps* waiting_;
    SelectionCopy* copying_;
    // Whether the vertical range was last set from every line of the text.
    bool rangeOfAllLines_ = false;
    Caret caret_;
    QTimer indexTimer_;
};

} // namespace kolvex::ui
