/*
 * Lets the user pick a file or type a name, and hands back the path as bytes. chooseFile runs the
 * dialog unless an answerer is set, which then replies in its place. Folder changes and typed
 * names pass through go, whose listing ends in showFolder, in choose or in a message. folder_ is
 * the base for joining names and changes only when a listing succeeds, so after a failure the list
 * and the path still agree.
 */
#include "ui/FileDialog.h"

#include "ui/FailureText.h"
#include "ui/FileQuery.h"
#include "ui/FolderListing.h"
#include "ui/FolderModel.h"
#include "ui/MessageBox.h"
#include "ui/PathText.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <cerrno>
#include <climits>
#include <unistd.h>
#include <utility>

namespace kolvex::ui {
namespace {

// Empty until setFileDialogAnswerer fills it, and an empty function tests false, which makes
// chooseFile show the real dialog.
std::function<std::optional<std::string>(const QString&)>& answerer() {
    static std::function<std::optional<std::string>(const QString&)> instance;
    return instance;
}

// Falls back to the root when getcwd fails, for example because the working folder has been
// deleted.
std::string workingFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

// Qt's own file dialog lists a folder through names it can decode as UTF-8 and leaves the others
// out; this one lists the folder's bytes, off the window's thread.
class FileDialog : public QDialog {
public:
    FileDialog(QWidget* parent, const QString& title);

    const std::string& chosen() const { return chosen_; }

private:
    // Lists the path and shows it when it is a folder. When a file is wanted, a path that is no
    // folder (a file, a new name, one that cannot be listed) is the choice.
    void go(const std::string& path, bool fileWanted);
    void showFolder(std::string folder, std::vector<FolderEntry> entries);
    void choose(std::string path);
    void onOpenClicked();
    void onActivated(const QModelIndex& index);

    FolderModel* model_;
    QLineEdit* lookIn_;
    QToolButton* toParent_;
    QTreeView* view_;
    QLineEdit* name_;
    FileQuery* listing_;
    // The folder whose entries the list shows, as bytes; empty until the first listing succeeds.
    std::string folder_;
    // Set just before accept(), so it means something only when the dialog was accepted.
    std::string chosen_;
};

FileDialog::FileDialog(QWidget* parent, const QString& title)
    : QDialog(parent), model_(new FolderModel(this)), lookIn_(new QLineEdit(this)),
      toParent_(new QToolButton(this)), view_(new QTreeView(this)), name_(new QLineEdit(this)),
      listing_(new FileQuery(this)) {
    setObjectName(QStringLiteral("cdlOne"));
    setWindowTitle(title);
    lookIn_->setObjectName(QStringLiteral("lookInEdit"));
    toParent_->setObjectName(QStringLiteral("toParentButton"));
    toParent_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent, nullptr, this));
    toParent_->setToolTip(QStringLiteral("Родительский каталог"));
    toParent_->setAutoRaise(true);
    view_->setObjectName(QStringLiteral("treeView"));
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    QHeaderView* header = view_->header();
    header->setStretchLastSection(false);
    // The mode for all columns comes first, since it would overwrite the stretch of column 0 set
    // next.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    name_->setObjectName(QStringLiteral("fileNameEdit"));
    auto* types = new QComboBox(this);
    types->setObjectName(QStringLiteral("fileTypeCombo"));
    types->addItem(QStringLiteral("All files (*.*)"));
    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    QPushButton* open =
        buttons->addButton(QStringLiteral("&Открыть"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    // Enter belongs to the box or the list it is pressed in: in the folder box it goes there, in
    // the list it opens the name, in the name box it is «Открыть».
    open->setAutoDefault(false);
    cancel->setAutoDefault(false);

    const auto label = [this](const char* name, const QString& text, QWidget* buddy) {
        auto* shown = new QLabel(text, this);
        shown->setObjectName(QLatin1String(name));
        // The buddy takes the focus when the label's mnemonic is pressed, as with the & in the
        // file name label.
        shown->setBuddy(buddy);
        return shown;
    };
    auto* layout = new QGridLayout(this);
    layout->addWidget(label("lookInLabel", QStringLiteral("Перейти к:"), lookIn_), 0, 0);
    layout->addWidget(lookIn_, 0, 1);
    layout->addWidget(toParent_, 0, 2);
    layout->addWidget(view_, 1, 0, 1, 3);
    layout->addWidget(label("fileNameLabel", QStringLiteral("&Имя файла:"), name_), 2, 0);
    layout->addWidget(name_, 2, 1);
    layout->addWidget(label("fileTypeLabel", QStringLiteral("Типы файлов:"), types), 3, 0);
    layout->addWidget(types, 3, 1);
    layout->addWidget(buttons, 2, 2, 2, 1);
    // The larger of the two in each direction: a size hint of 800 by 300 gives 800 by 460.
    resize(QSize(780, 460).expandedTo(sizeHint()));

    connect(open, &QPushButton::clicked, this, &FileDialog::onOpenClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(name_, &QLineEdit::returnPressed, this, &FileDialog::onOpenClicked);
    connect(lookIn_, &QLineEdit::returnPressed, this,
            [this] { go(joinedPath(folder_, pathBytes(lookIn_->text())), false); });
    connect(toParent_, &QToolButton::clicked, this,
            [this] { go(joinedPath(folder_, ".."), false); });
    // Limited to the list itself, so Backspace still deletes text in the boxes. It clicks the
    // button rather than calling go, so it does nothing at the root, where the button is disabled.
    connect(new QShortcut(Qt::Key_Backspace, view_, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, toParent_, &QToolButton::click);
    connect(view_, &QTreeView::activated, this, &FileDialog::onActivated);
    // Connected after setModel, which gives the view the selection model used here. An invalid
    // index means that no row is current, and the name box is then left alone.
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) {
                    name_->setText(shownPath(model_->entry(current).name));
                }
            });
    name_->setFocus();
    go(workingFolder(), false);
}

void FileDialog::go(const std::string& path, bool fileWanted) {
    // The lambdas hold their own copies of path: callers pass temporaries, which may be gone
    // before the listing ends.
    const bool asked = listing_->ask(
        [path] { return listFolder(path); },
        [this, path, fileWanted](FolderListing listing) {
            if (listing.error == 0) {
                showFolder(path, std::move(listing.entries));
            } else if (fileWanted) {
                choose(path);
            } else {
                showExclamation(this, describeFolderNotListed(path, listing.error), windowTitle());
                // Puts back the folder still on show, in place of the typed path that failed.
                lookIn_->setText(shownPath(folder_));
            }
        });
    if (!asked) {
        showExclamation(this, describeFolderNotListed(path, EAGAIN), windowTitle());
    }
}

// Takes over a finished listing. The parameter is empty once moved from, so the lines below read
// folder_.
void FileDialog::showFolder(std::string folder, std::vector<FolderEntry> entries) {
    folder_ = std::move(folder);
    model_->setEntries(std::move(entries));
    lookIn_->setText(shownPath(folder_));
    toParent_->setEnabled(folder_ != "/");
    // A name left from the previous folder would otherwise be joined to the new one by «Открыть».
    name_->clear();
}

void FileDialog::choose(std::string path) {
    chosen_ = std::move(path);
    accept();
}

// An empty name does nothing and the dialog stays open. A typed folder name is entered, because go
// tries to list it before taking it as the choice.
void FileDialog::onOpenClicked() {
    if (!name_->text().isEmpty()) {
        go(joinedPath(folder_, pathBytes(name_->text())), true);
    }
}

// Joins the entry's own bytes, not the text displayed for it. The listing already tells folders
// from files, so a file is chosen without another listing.
void FileDialog::onActivated(const QModelIndex& index) {
    const FolderEntry& entry = model_->entry(index);
    const std::string path = joinedPath(folder_, entry.name);
    if (entry.folder) {
        go(path, false);
    } else {
        choose(path);
    }
}

} // namespace

std::optional<std::string> chooseFile(QWidget* parent, const QString& title) {
    if (answerer()) {
        return answerer()(title);
    }
    FileDialog dialog(parent, title);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Copied into the result before the dialog, which owns the string, is destroyed.
    return dialog.chosen();
}

// Passing an empty function brings the real dialog back.
void setFileDialogAnswerer(std::function<std::optional<std::string>(const QString&)> newAnswerer) {
    answerer() = std::move(newAnswerer);
}

} // namespace kolvex::ui
