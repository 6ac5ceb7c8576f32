#include "ui/FileDialog.h"

#include <QFileDialog>
#include <QStringList>
#include <utility>

namespace kolvex::ui {
namespace {

std::function<std::optional<QString>(const QString&)>& answerer() {
    static std::function<std::optional<QString>(const QString&)> instance;
    return instance;
}

} // namespace

std::optional<QString> chooseFile(QWidget* parent, const QString& title) {
    if (answerer()) {
        return answerer()(title);
    }
    QFileDialog dialog(parent, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The pattern "*.*" would hide names without a dot. The last parentheses hold the pattern in
    // force and are hidden, so every file shows under the caption "All files (*.*)".
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QStringLiteral("All files (*.*) (*)"));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen.constFirst();
}

void setFileDialogAnswerer(std::function<std::optional<QString>(const QString&)> newAnswerer) {
    answerer() = std::move(newAnswerer);
}

} // namespace kolvex::ui
