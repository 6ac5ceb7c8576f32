#include "ui/FileDialog.h"

#include "files/FolderListing.h"
#include "files/TypedPath.h"
#include "ui/Controls.h"
#include "ui/FailureText.h"
#include "ui/FileQuery.h"
#include "ui/FolderModel.h"
#include "ui/MessageBox.h"
#include "ui/PathText.h"
#include "ui/Places.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <unistd.h>
#include <utility>
#include <vector>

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

// What the dialog keeps for the session, from one show to the next: whether hidden names show,
// and the folders of the files last chosen, the latest first.
struct Session {
    bool hiddenShown = false;
    std::deque<std::string> recent;
};

Session& session() {
    static Session instance;
    return instance;
}

constexpr std::size_t kRecentFolders = 8;

void remember(const std::string& folder) {
    std::deque<std::string>& recent = session().recent;
    recent.erase(std::remove(recent.begin(), recent.end(), folder), recent.end());
    recent.push_front(folder);
    if (recent.size() > kRecentFolders) {
        recent.pop_back();
    }
}

constexpr int kPathRole = Qt::UserRole;

// Qt's own file dialog lists a folder through names it can decode as UTF-8 and leaves the others
// out; this one lists the folder's bytes, off the window's thread.
class FileDialog : public QDialog {
public:
    FileDialog(QWidget* parent, const QString& title, const std::string& currentPath);

    const std::string& chosen() const { return chosen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // How a path is gone to: typed as a folder (one that cannot be listed is told, and the
    // dialog stays), a folder that may have gone meanwhile (the nearest that exists is shown), or
    // typed as a file (a path that is no folder is the choice).
    enum class Go { Typed, Nearest, File };
    void go(const std::string& path, Go how);
    void goTyped(const QString& typed, Go how);
    void goTo(std::function<std::string()> where, Go how);
    void start(const std::string& current);
    void showFolder(FolderListing listing);
    void choose(std::string path);
    void onOpenClicked();
    void onActivated(const QModelIndex& index);
    void toggleHidden();
    void fitColumns();
    void showPlaces(const std::vector<Place>& places);

    FolderModel* model_;
    QLineEdit* lookIn_;
    QToolButton* toParent_;
    QListWidget* places_;
    QTreeView* view_;
    QLineEdit* name_;
    FileQuery* listing_;
    FileQuery* placesQuery_;
    // The folder whose entries the list shows, as bytes; empty until the first listing succeeds.
    std::string folder_;
    // Set just before accept(), so it means something only when the dialog was accepted.
    std::string chosen_;
};

FileDialog::FileDialog(QWidget* parent, const QString& title, const std::string& currentPath)
    : QDialog(parent), model_(new FolderModel(this)), lookIn_(new QLineEdit(this)),
      toParent_(new QToolButton(this)), places_(new QListWidget(this)), view_(new QTreeView(this)),
      name_(new QLineEdit(this)), listing_(new FileQuery(this)), placesQuery_(new FileQuery(this)) {
    setObjectName(QStringLiteral("cdlOne"));
    setWindowTitle(title);
    lookIn_->setObjectName(QStringLiteral("lookInEdit"));
    toParent_->setObjectName(QStringLiteral("toParentButton"));
    toParent_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent, nullptr, this));
    toParent_->setToolTip(QStringLiteral("Родительский каталог"));
    toParent_->setAutoRaise(true);
    places_->setObjectName(QStringLiteral("placesList"));
    places_->setAccessibleName(QStringLiteral("Места"));
    view_->setObjectName(QStringLiteral("treeView"));
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = view_->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The name takes the width the other columns leave (fitColumns).
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    view_->setSortingEnabled(true);
    view_->viewport()->installEventFilter(this);
    model_->setHiddenShown(session().hiddenShown);
    name_->setObjectName(QStringLiteral("fileNameEdit"));
    auto* completer = new QCompleter(model_, this);
    completer->setObjectName(QStringLiteral("nameCompleter"));
    completer->setCompletionColumn(0);
    completer->setCompletionRole(Qt::DisplayRole);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    name_->setCompleter(completer);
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

    auto* split = new QSplitter(this);
    split->addWidget(places_);
    split->addWidget(view_);
    split->setStretchFactor(1, 1);
    split->setSizes({160, 620});
    auto* layout = new QGridLayout(this);
    layout->addWidget(label(this, "lookInLabel", QStringLiteral("Перейти к:"), lookIn_), 0, 0);
    layout->addWidget(lookIn_, 0, 1);
    layout->addWidget(toParent_, 0, 2);
    layout->addWidget(split, 1, 0, 1, 3);
    layout->addWidget(label(this, "fileNameLabel", QStringLiteral("&Имя файла:"), name_), 2, 0);
    layout->addWidget(name_, 2, 1);
    layout->addWidget(label(this, "fileTypeLabel", QStringLiteral("Типы файлов:"), types), 3, 0);
    layout->addWidget(types, 3, 1);
    layout->addWidget(buttons, 2, 2, 2, 1);
    resize(QSize(940, 460).expandedTo(sizeHint()));

    connect(open, &QPushButton::clicked, this, &FileDialog::onOpenClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(name_, &QLineEdit::returnPressed, this, &FileDialog::onOpenClicked);
    connect(lookIn_, &QLineEdit::returnPressed, this,
            [this] { goTyped(lookIn_->text(), Go::Typed); });
    connect(toParent_, &QToolButton::clicked, this,
            [this] { go(joinedPath(folder_, ".."), Go::Nearest); });
    connect(new QShortcut(Qt::Key_Backspace, view_, nullptr, nullptr, Qt::WidgetShortcut),
            &QShortcut::activated, toParent_, &QToolButton::click);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_H), QKeySequence(Qt::ALT | Qt::Key_Period)}) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &FileDialog::toggleHidden);
    }
    connect(view_, &QTreeView::activated, this, &FileDialog::onActivated);
    connect(model_, &QAbstractItemModel::modelReset, this, &FileDialog::fitColumns);
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) {
                    name_->setText(shownPath(model_->entry(current).name));
                }
            });
    connect(places_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        go(item->data(kPathRole).toByteArray().toStdString(), Go::Typed);
    });
    connect(places_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        go(item->data(kPathRole).toByteArray().toStdString(), Go::Typed);
    });
    name_->setFocus();
    placesQuery_->ask([] { return findPlaces(); },
                      [this](const std::vector<Place>& found) { showPlaces(found); });
    start(currentPath);
}

// In the folder of the file in the path box, else the last folder used, else the home folder.
void FileDialog::start(const std::string& current) {
    std::optional<std::string> last;
    if (!session().recent.empty()) {
        last = session().recent.front();
    }
    // Where a relative path stands and the home folder, found off the window's thread with the
    // listing: the account's home may be asked of a directory service.
    listing_->ask(
        [current, last] {
            std::vector<std::string> folders;
            if (!current.empty()) {
                folders.push_back(joinedPath(joinedPath(workingFolder(), current), ".."));
            }
            if (last) {
                folders.push_back(*last);
            }
            folders.push_back(homeFolder());
            folders.emplace_back("/");
            return listFirst(folders);
        },
        [this](FolderListing listing) {
            if (listing.error == 0) {
                showFolder(std::move(listing));
            }
        });
}

void FileDialog::go(const std::string& path, Go how) {
    goTo([path] { return path; }, how);
}

// A path typed in a box, made whole with the listing, off the window's thread (typedPath may ask
// for the account's home folder).
void FileDialog::goTyped(const QString& typed, Go how) {
    goTo([folder = folder_, typed = pathBytes(typed)] { return typedPath(folder, typed); }, how);
}

void FileDialog::goTo(std::function<std::string()> where, Go how) {
    const bool asked = listing_->ask(
        [where = std::move(where), how] {
            std::string path = where();
            FolderListing listing = how == Go::Nearest ? listNearest(path) : listFolder(path);
            return std::make_pair(std::move(path), std::move(listing));
        },
        [this, how](std::pair<std::string, FolderListing> answer) {
            const std::string& path = answer.first;
            FolderListing& listing = answer.second;
            if (listing.error == 0) {
                const bool gone = listing.folder != path;
                showFolder(std::move(listing));
                if (gone) {
                    showExclamation(this, describeFolderGone(path, folder_), windowTitle());
                }
            } else if (how == Go::File && !listing.isFolder) {
                choose(path);
            } else {
                showExclamation(this, describeFolderNotListed(listing.folder, listing.error),
                                windowTitle());
                lookIn_->setText(shownPath(folder_));
            }
        });
    if (!asked) {
        showExclamation(this, describeFolderNotListed(folder_, EAGAIN), windowTitle());
    }
}

void FileDialog::showFolder(FolderListing listing) {
    folder_ = std::move(listing.folder);
    model_->setEntries(std::move(listing.entries));
    lookIn_->setText(shownPath(folder_));
    toParent_->setEnabled(folder_ != "/");
    name_->clear();
}

void FileDialog::choose(std::string path) {
    remember(joinedPath(path, ".."));
    chosen_ = std::move(path);
    accept();
}

void FileDialog::onOpenClicked() {
    if (!name_->text().isEmpty()) {
        goTyped(name_->text(), Go::File);
    }
}

void FileDialog::onActivated(const QModelIndex& index) {
    const FolderEntry& entry = model_->entry(index);
    const std::string path = joinedPath(folder_, entry.name);
    if (entry.folder) {
        go(path, Go::Nearest);
    } else {
        choose(path);
    }
}

void FileDialog::toggleHidden() {
    session().hiddenShown = !session().hiddenShown;
    model_->setHiddenShown(session().hiddenShown);
}

bool FileDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::Resize) {
        fitColumns();
    }
    return QDialog::eventFilter(watched, event);
}

// Size, type and date as wide as their contents while the name keeps at least half of the
// width; narrower, they give up width in proportion, so that names are never all cut short.
void FileDialog::fitColumns() {
    QHeaderView* header = view_->header();
    const int width = view_->viewport()->width();
    std::vector<int> wanted;
    int others = 0;
    for (int column = 1; column < header->count(); ++column) {
        wanted.push_back(
            std::max(static_cast<const QAbstractItemView*>(view_)->sizeHintForColumn(column),
                     header->sectionSizeHint(column)));
        others += wanted.back();
    }
    const int room = std::min(others, width / 2);
    for (int column = 1; column < header->count(); ++column) {
        const int fair = wanted[static_cast<std::size_t>(column - 1)];
        header->resizeSection(column, others == 0 ? 0 : fair * room / others);
    }
}

void FileDialog::showPlaces(const std::vector<Place>& places) {
    places_->clear();
    const auto add = [this](const QString& name, const std::string& path) {
        auto* item = new QListWidgetItem(name, places_);
        item->setData(kPathRole, QByteArray::fromStdString(path));
        item->setToolTip(shownPath(path));
    };
    for (const Place& place : places) {
        add(shownPath(place.name), place.path);
    }
    for (const std::string& recent : session().recent) {
        add(shownPath(recent), recent);
    }
}

} // namespace

std::optional<std::string> chooseFile(QWidget* parent, const QString& title,
                                      const std::string& current) {
    if (answerer()) {
        return answerer()(title);
    }
    FileDialog dialog(parent, title, current);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.chosen();
}

// Passing an empty function brings the real dialog back.
void setFileDialogAnswerer(std::function<std::optional<std::string>(const QString&)> newAnswerer) {
    answerer() = std::move(newAnswerer);
}

} // namespace kolvex::ui
