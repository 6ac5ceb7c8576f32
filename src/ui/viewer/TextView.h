#pragma once

#include "viewer/ByteSearch.h"
#include "viewer/ViewedLines.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kolvex {
class ViewedFile;
class ViewerDocument;
} // namespace kolvex

namespace kolvex::ui {

class FileQuery;

// A read-only view of a text of any size: it reads the file as it is looked at and converts and
// paints only the lines in sight, while the lines of a large file are still being found. CR LF,
// LF and CR end a line; tabs stop every eight columns; what a cell shows is shownCell's.
//
// The selection runs from an anchor to a cursor, both byte offsets in the text: a click or Shift
// with the movement keys sets it, Ctrl+A takes everything, Ctrl+C and the context menu copy it.
class TextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // More than this is not copied: the clipboard would hold it several times over.
    static constexpr std::uint64_t kCopyLimit = std::uint64_t{32} << 20;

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

    std::uint64_t selectionStart() const;
    std::uint64_t selectionEnd() const;
    // Selects [start, end) and scrolls so that it shows.
    void select(std::uint64_t start, std::uint64_t end);
    void selectAll();
    // Puts the selection on the clipboard as its Windows-1251 characters; refuses one above
    // kCopyLimit with a message.
    void copy();

    // A search for codes after the selection's start (backward: before it), going round the
    // text's end: it gives where the match starts, or nothing. It reads the file and holds what
    // it needs, so that it can run off the window's thread and outlive the view; once the file
    // can no longer be read, it searches a copy of what the view holds (std::bad_alloc when the
    // memory runs out).
    std::function<std::optional<std::uint64_t>()>
    finder(const std::string& codes, ByteSearch::Case letterCase, bool backward) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    template <typename Visit> void walk(std::uint64_t offset, Visit visit) const;
    void paintLines(QPaintEvent* event);
    // Calls visit(offset, code, from, to) for each byte of the row whose cell shows, with the
    // columns [from, to) of it in sight, and for the line's end; false past the last line.
    template <typename Visit> bool rowCells(int row, Visit visit) const;
    void readBlock(std::uint64_t index);
    std::optional<std::uint64_t> offsetAt(QPoint point) const;
    std::optional<std::uint64_t> offsetInLine(std::uint64_t line, std::uint64_t column) const;
    // Whether the line index has gone past offset, so that lineOf gives its line.
    bool indexed(std::uint64_t offset) const;
    std::uint64_t lineOf(std::uint64_t offset) const;
    std::uint64_t shownEnd() const;
    std::uint64_t shownLines() const;
    std::uint64_t lineStart(std::uint64_t line) const;
    unsigned char byteAt(std::uint64_t offset) const;
    std::optional<std::uint64_t> moved(std::uint64_t cursor, int key,
                                       Qt::KeyboardModifiers modifiers) const;
    // Does step now, or once the steps before it are done and it can be: a step that needs a line
    // the index has not reached yet returns false and is tried again as the index grows, the
    // window going on meanwhile.
    void whenIndexed(std::function<bool()> step);
    void runWaiting();
    void dropWaiting();
    // How far to scroll to a byte out of sight: as little as shows it, or to the view's middle.
    enum class Scroll { Least, ToMiddle };
    // False when it waits for a block to be read.
    bool scrollTo(std::uint64_t offset, Scroll scroll);
    template <typename Work> bool fromHeld(Work work);
    ViewedLines::Reading reading() const;
    qreal columnWidth() const;
    // The selected bytes as their Windows-1251 characters, if the file holds them all.
    std::optional<QString> heldSelection() const;
    void offerSelection();
    struct SelectedText {
        std::optional<QString> text; // nothing when a part cannot be read
        bool outOfMemory = false;
    };
    void putSelection(QClipboard::Mode mode);
    int rows() const;
    std::uint64_t columns() const;
    void updateScrollBars();
    void followIndex();

    std::shared_ptr<ViewerDocument> text_;
    FileQuery* blockReading_;
    std::uint64_t readingBlock_ = 0;
    FileQuery* copying_;
    FileQuery* offering_;
    // Walks take only what is held: a paint reads nothing, it shows what is held.
    mutable bool heldOnly_ = false;
    // Whether the vertical range was last set from every line of the text.
    bool rangeOfAllLines_ = false;
    std::uint64_t anchor_ = 0;
    std::uint64_t cursor_ = 0;
    QTimer indexTimer_;
    std::deque<std::function<bool()>> waiting_;
};

} // namespace kolvex::ui
