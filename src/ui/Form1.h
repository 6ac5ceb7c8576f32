#pragma once

#include <QWidget>

// The about window.
class Form1 : public QWidget {
    Q_OBJECT

public:
    // Shows the one about window, modeless, creating it when it does not exist.
    static void open();
};
