#pragma once

#include "ui/Fonts.h"

#include <QLatin1String>
#include <QRect>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kolvex::ui {

// The controls of Kolvex's windows, each named (objectName) for the tests and placed as its
// window is designed: at a fixed place in the form's font, or left to a layout.

// A control of the window at geometry, in the form's font of that many points.
template <typename Control>
Control* place(QWidget* window, const char* name, const QRect& geometry, qreal points,
               bool bold = false) {
    auto* control = new Control(window);
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    control->setFont(msSansSerif(points, bold));
    return control;
}

QPushButton* button(QWidget* window, const char* name, const QString& caption,
                    const QRect& geometry);
QLabel* label(QWidget* window, const char* name, const QString& caption, const QRect& geometry);

// A label for a layout, naming its box for the keyboard (its caption's "&") and screen readers.
QLabel* label(QWidget* window, const char* name, const QString& caption, QWidget* buddy);

// A box whose text shows as stars, in the large font the password boxes have always had.
QLineEdit* passwordBox(QWidget* window, const char* name);
QLineEdit* passwordBox(QWidget* window, const char* name, const QRect& geometry);

// One of the form's pictures, in its sunken frame.
QLabel* picture(QWidget* window, const char* name, const QString& artworkName,
                const QRect& geometry);

} // namespace kolvex::ui
