#pragma once

#include <QAbstractScrollArea>
#include <cstddef>
#include <string>
#include <vector>

namespace kolvex::ui {

// A read-only view of a text of any size: it keeps the bytes and where each line starts, and
// converts and paints only the lines in sight. CR LF, LF and CR end a line; tabs stop every eight
// columns; a control code shows as an inverted cell with its caret letter, since few fonts hold
// the control pictures.
class TextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TextView(QWidget* parent = nullptr);

    void setContent(std::string bytes);

    // The characters shown, one per cell (see shownCell; a tab stays a tab); for tests and small
    // texts.
    int lineCount() const;
    QString lineText(int line) const;
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::size_t lineBegin(std::size_t line) const;
    std::size_t lineEnd(std::size_t line) const;
    void paintLine(QPainter& painter, std::size_t line, int top) const;
    qreal columnWidth() const;
    void updateScrollBars();

    std::string bytes_;
    std::vector<std::size_t> lineStarts_;
    std::size_t widestColumns_ = 0;
};

} // namespace kolvex::ui
