#include "ui/FileDialog.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QListView>
#include <QSplitter>
#include <QStringList>
#include <QTreeView>
#include <utility>

namespace kolvex::ui {
namespace {

std::function<std::optional<QString>(const QString&)>& answerer() {
    static std::function<std::optional<QString>(const QString&)> instance;
    return instance;
}

// Qt's Russian translations leave the type of a folder English; a file's type comes from the MIME
// database, in the default locale's language.
class RussianFileTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        return info.isDir() ? QStringLiteral("Папка") : QFileIconProvider::type(info);
    }
};

// The dialog is sized for English captions: the Russian ones, and the dates in the last column,
// get the room they need.
void fitRussianCaptions(QFileDialog& dialog) {
    dialog.resize(dialog.sizeHint().expandedTo(QSize(780, 460)));
    if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column) {
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        }
    }
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    if (splitter && sidebar && splitter->count() == 2) {
        const int side = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + 8;
        splitter->setSizes({side, dialog.width() - side});
    }
}

} // namespace

std::optional<QString> chooseFile(QWidget* parent, const QString& title) {
    if (answerer()) {
        return answerer()(title);
    }
    RussianFileTypes fileTypes;
    QFileDialog dialog(parent, title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(&fileTypes);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The pattern "*.*" would hide names without a dot. The last parentheses hold the pattern in
    // force and are hidden, so every file shows under the caption "All files (*.*)".
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(QStringLiteral("All files (*.*) (*)"));
    fitRussianCaptions(dialog);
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
