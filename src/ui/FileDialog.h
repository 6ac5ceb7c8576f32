#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace kolvex::ui {

// The file-open dialog ("cdlOne"): modal, titled, listing the folder's every name as its bytes,
// with the one filter "All files (*.*)". A name that does not exist may be typed and accepted;
// "~" and "$HOME" stand for the home folder in both boxes. It starts in the folder of current
// (the path box's path), else in the folder last used, else in the home folder. Ctrl+H and Alt+.
// show and hide the hidden names, for the session; a click on a column's header sorts by it.
// Gives the path chosen as the system's bytes, or nothing when the dialog is cancelled or closed.
//
//   objectName      what
//   cdlOne          the dialog itself
//   lookInLabel     «Перейти к:», beside lookInEdit: the folder shown, which can be typed
//   toParentButton  the folder above
//   placesList      the home folder, the root, drives, bookmarks, the folders last used
//   treeView        the folder's names (FolderModel)
//   fileNameLabel   «Имя файла:», beside fileNameEdit, which completes names of the folder
//   fileTypeLabel   «Типы файлов:», beside fileTypeCombo
//   buttonBox       «Открыть» and «Отмена»
std::optional<std::string> chooseFile(QWidget* parent, const QString& title,
                                      const std::string& current = {});

// For tests: while an answerer is set, it is asked (with the dialog's title) instead of a modal
// dialog. An empty function restores the dialog.
void setFileDialogAnswerer(
    std::function<std::optional<std::string>(const QString& title)> answerer);

} // namespace kolvex::ui
