#pragma once

#include <QWidget>

class QLabel;
class QMouseEvent;
class QPaintEvent;

// The about window: the program's name, what it is for and that it is free. A click on the
// background (the lines included), on Picture1 or on Label2 closes it.
class Form1 : public QWidget {
    Q_OBJECT

public:
    // Shows the one about window, modeless, creating it when it does not exist.
    static void open();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Form1();

    bool closesOnClick(const QWidget* target) const;

    QLabel* Picture1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    // What the left button went down on (nullptr: the background), while it is down.
    const QWidget* pressed_ = nullptr;
    bool pressing_ = false;
};
