#pragma once

#include <QWidget>

class QKeyEvent;
class QLabel;
class QMouseEvent;
class QPaintEvent;

namespace kolvex::ui {

// The about window: the program's name, what it is for and that it is free. A click on the
// background (the lines included), on the picture or on the purpose closes it, and so do Escape,
// Enter and Space.
//
//   objectName   member
//   Form1        the window itself
//   Picture1     picture_
//   Label1       nameLabel_
//   Label2       purposeLabel_
//   Label3       noticeLabel_
//   Label4       yearLabel_
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    // Shows the one about window, modeless, creating it when it does not exist.
    static void open();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AboutWindow();

    bool closesOnClick(const QWidget* target) const;

    QLabel* picture_;
    QLabel* nameLabel_;
    QLabel* purposeLabel_;
    QLabel* noticeLabel_;
    QLabel* yearLabel_;
    // What the left button went down on (nullptr: the background), while it is down.
    const QWidget* pressed_ = nullptr;
    bool pressing_ = false;
};

} // namespace kolvex::ui
