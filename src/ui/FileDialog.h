#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace kolvex::ui {

// The file-open dialog: modal, titled, with the one filter "All files (*.*)" that shows every
// file. A name that does not exist may be typed and accepted. Gives the full path chosen, or
// nothing when the dialog is cancelled or closed.
std::optional<QString> chooseFile(QWidget* parent, const QString& title);

// For tests: while an answerer is set, it is asked (with the dialog's title) instead of a modal
// dialog. An empty function restores the dialog.
void setFileDialogAnswerer(std::function<std::optional<QString>(const QString& title)> answerer);

} // namespace kolvex::ui
