/*
 * Holds a folder's entries in sorted order and answers a view cell by cell. setEntries() sorts the
 * new list and puts it in place between the reset signals; after that, row n is element n of the
 * list, which data() and entry() rely on. Texts are made at each request and not kept, while the
 * two icons are fetched once.
 */
#include "ui/FolderModel.h"

#include "ui/PathText.h"

#include <QCollator>
#include <QDateTime>
#include <QFileIconProvider>
#include <QLocale>
#include <QMimeDatabase>
#include <algorithm>
#include <utility>

namespace kolvex::ui {
namespace {

// The values are the column numbers a view asks for; Columns stays last, as its value, 4, is their
// count.
enum Column { Name, Size, Type, Modified, Columns };

} // namespace

FolderModel::FolderModel(QObject* parent) : QAbstractTableModel(parent) {
    const QFileIconProvider icons;
    folderIcon_ = icons.icon(QAbstractFileIconProvider::Folder);
    fileIcon_ = icons.icon(QAbstractFileIconProvider::File);
}

void FolderModel::setEntries(std::vector<FolderEntry> entries) {
    QCollator order;
    order.setNumericMode(true);
    order.setCaseSensitivity(Qt::CaseInsensitive);
    // Folders go before files; within each group "file2" goes before "file10" and case is ignored.
    // Names that compare equal come in no fixed order, as std::sort is not stable.
    std::sort(entries.begin(), entries.end(), [&](const FolderEntry& a, const FolderEntry& b) {
        if (a.folder != b.folder) {
            return a.folder;
        }
        return order.compare(shownPath(a.name), shownPath(b.name)) < 0;
    });
    // The reset makes views drop their old indexes; one kept from before could name another entry
    // or none.
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

const FolderEntry& FolderModel::entry(const QModelIndex& index) const {
    // An invalid index has row -1, which the cast turns into a huge number, so at() throws
    // std::out_of_range.
    return entries_.at(static_cast<std::size_t>(index.row()));
}

int FolderModel::rowCount(const QModelIndex& parent) const {
    // Only the root has rows: a tree view may ask this for a cell too and must get 0.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int FolderModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant FolderModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const FolderEntry& shown = entry(index);
    if (role == Qt::DecorationRole && index.column() == Name) {
        return shown.folder ? folderIcon_ : fileIcon_;
    }
    if (role == Qt::TextAlignmentRole && index.column() == Size) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    // Sizes and dates as the system's regional settings write them, whatever the language.
    switch (index.column()) {
    case Name:
        return shownPath(shown.name);
    case Size:
        return shown.folder ? QString() : QLocale::system().formattedDataSize(qint64(shown.size));
    case Type:
        // By the name alone: reading each file to tell its type could block on the file system.
        return shown.folder
                   ? QStringLiteral("Папка")
                   : QMimeDatabase()
                         .mimeTypeForFile(shownPath(shown.name), QMimeDatabase::MatchExtension)
                         .comment();
    case Modified:
        return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(shown.modified),
                                          QLocale::ShortFormat);
    default:
        return {};
    }
}

QVariant FolderModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    switch (section) {
    case Name:
        return QStringLiteral("Имя");
    case Size:
        return QStringLiteral("Размер");
    case Type:
        return QStringLiteral("Тип");
    case Modified:
        return QStringLiteral("Дата изменения");
    default:
        return {};
    }
}

} // namespace kolvex::ui
