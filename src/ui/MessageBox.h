#pragma once

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace kolvex::ui {

// Every message of the windows goes through here: a modal box with the exclamation icon and a
// single OK button, never taller than the screen. Details, when given, show in an area that
// scrolls, as do the paragraphs of a text too long for the screen.
void showExclamation(QWidget* parent, const QString& text, const QString& title,
                     const QString& details = QString());

// For tests: while a sink is set, each box is built as for the user and handed to it instead of
// being shown. An empty function restores the box.
void setMessageSink(std::function<void(const QMessageBox&)> sink);

} // namespace kolvex::ui
