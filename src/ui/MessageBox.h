#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

namespace kolvex::ui {

struct ShownMessage {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Every message of the windows goes through here: a modal box with the exclamation icon and a
// single OK button.
void showExclamation(QWidget* parent, const QString& text, const QString& title);

// For tests: while a sink is set, messages go to it instead of a modal box. An empty function
// restores the box.
void setMessageSink(std::function<void(const ShownMessage&)> sink);

} // namespace kolvex::ui
