/*
 * Serves one folder's entries to a Qt view as a sorted table. The full listing is kept apart from
 * the rows shown, so a change of entries, of hidden visibility or of sort order rebuilds the rows
 * from the full listing in one shared step, without reading the folder again. That step filters,
 * sorts and then swaps the rows in under a model reset; the view's queries read the swapped-in
 * rows. Name order comes from a comparison that takes digits and other text in separate runs.
 */
#include "ui/FolderModel.h"

#include "ui/PathText.h"
#include "words/Phrases.h"

#include <QCollator>
#include <QDateTime>
#include <QFileIconProvider>
#include <QLocale>
#include <QMimeDatabase>
#include <algorithm>
#include <utility>

namespace kolvex::ui {
namespace {

// The values are the view's column numbers, so their order is the order on screen; Columns, kept
// last, gives the count.
enum Column { Name, Size, Type, Modified, Columns };

// ASCII digits alone, since compareNumbers strips '0' and orders digits by their character codes.
bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Two runs of digits by the numbers they write: "2" before "10".
int compareNumbers(QStringView a, QStringView b) {
    // Leading zeros go, but the last digit stays, so "000" becomes "0".
    while (a.size() > 1 && a.front() == QLatin1Char('0')) {
        a = a.mid(1);
    }
    while (b.size() > 1 && b.front() == QLatin1Char('0')) {
        b = b.mid(1);
    }
    // Without leading zeros the longer run is the larger number: "007" against "10" becomes "7"
    // against "10", one digit against two, giving -1. Nothing is converted to an integer, so a run
    // of any length cannot overflow.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b);
}

// Names run by run: digits by their numbers, the rest in the locale's collation (which, in the C
// locale, has no natural order of its own).
int compareNames(const QCollator& order, const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitsA = isDigit(a[i]);
        const bool digitsB = isDigit(b[j]);
        qsizetype endA = i;
        qsizetype endB = j;
        // The character at i matches its own kind, so each run holds at least one character and
        // the outer loop advances.
        while (endA < a.size() && isDigit(a[endA]) == digitsA) {
            ++endA;
        }
        while (endB < b.size() && isDigit(b[endB]) == digitsB) {
            ++endB;
        }
        const QStringView runA = QStringView(a).mid(i, endA - i);
        const QStringView runB = QStringView(b).mid(j, endB - j);
        const int compared =
            digitsA && digitsB ? compareNumbers(runA, runB) : order.compare(runA, runB);
        if (compared != 0) {
            return compared;
        }
        i = endA;
        j = endB;
    }
    // All the runs compared were equal and one name has more to come: the shorter goes first,
    // "file" before "file2".
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    // Names equal run by run can still differ in leading zeros, as "a1" and "a01" do; the whole
    // strings decide.
    return order.compare(a, b);
}

} // namespace

FolderModel::FolderModel(QObject* parent) : QAbstractTableModel(parent) {
    const QFileIconProvider icons;
    folderIcon_ = icons.icon(QAbstractFileIconProvider::Folder);
    fileIcon_ = icons.icon(QAbstractFileIconProvider::File);
}

void FolderModel::setEntries(std::vector<FolderEntry> entries) {
    all_ = std::move(entries);
    arrange();
}

void FolderModel::setHiddenShown(bool shown) {
    hiddenShown_ = shown;
    arrange();
}

void FolderModel::sort(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    arrange();
}

// Rebuilds entries_ from all_, which stays untouched so that hidden names can come back later.
void FolderModel::arrange() {
    // The entries shown, each with its name as shown and, when sorted by it, its type: worked
    // out once, not at every comparison.
    struct Key {
        // Points into all_, which must not change until the rows have been copied out below.
        const FolderEntry* entry;
        QString name;
        QString type;
    };
    std::vector<Key> keys;
    for (const FolderEntry& entry : all_) {
        if (hiddenShown_ || !entry.hidden()) {
            keys.push_back(
                {&entry, shownPath(entry.name), sortColumn_ == Type ? typeOf(entry) : QString()});
        }
    }
    QCollator order;
    order.setCaseSensitivity(Qt::CaseInsensitive);
    // Compares without subtracting, which would wrap for unsigned sizes: 1 - 2 is a huge number,
    // not -1.
    const auto three = [](auto a, auto b) { return a < b ? -1 : a > b ? 1 : 0; };
    // Folders first whichever way; within each, the column's order, then the names'.
    const auto before = [&](const Key& a, const Key& b) {
        if (a.entry->folder != b.entry->folder) {
            return a.entry->folder;
        }
        int compared = 0;
        switch (sortColumn_) {
        case Size:
            compared = three(a.entry->size, b.entry->size);
            break;
        case Type:
            compared = order.compare(a.type, b.type);
            break;
        case Modified:
            compared = three(a.entry->modified, b.entry->modified);
            break;
        // The name column, and a column number outside the table, leave the result at 0, so the
        // names decide.
        default:
            break;
        }
        if (compared == 0) {
            compared = compareNames(order, a.name, b.name);
        }
        // Both directions are strict, so equal keys give false either way, as std::stable_sort
        // requires. Descending order turns the name tie-break round too.
        return sortOrder_ == Qt::AscendingOrder ? compared < 0 : compared > 0;
    };
    std::stable_sort(keys.begin(), keys.end(), before);
    std::vector<FolderEntry> shown;
    shown.reserve(keys.size());
    for (const Key& key : keys) {
        shown.push_back(*key.entry);
    }
    // The reset tells views to drop their indexes, since a row number may now mean another entry.
    beginResetModel();
    entries_ = std::move(shown);
    endResetModel();
}

// By the name alone: reading each file to tell its type could block on the file system.
QString FolderModel::typeOf(const FolderEntry& entry) const {
    return entry.folder ? QStringLiteral("Папка")
                        : QMimeDatabase()
                              .mimeTypeForFile(shownPath(entry.name), QMimeDatabase::MatchExtension)
                              .comment();
}

const FolderEntry& FolderModel::entry(const QModelIndex& index) const {
    // An invalid index has row -1, which the cast makes huge, so at() throws instead of reading
    // out of bounds.
    return entries_.at(static_cast<std::size_t>(index.row()));
}

int FolderModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children in a flat table.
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
    // A name cut short in a narrow column reads whole in its tooltip.
    if (role == Qt::ToolTipRole && index.column() == Name) {
        return shownPath(shown.name);
    }
    if (role == Qt::TextAlignmentRole && index.column() == Size) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    // Sizes in Russian, as the windows speak it; dates as the system's regional settings write
    // them.
    switch (index.column()) {
    case Name:
        return shownPath(shown.name);
    case Size:
        return shown.folder ? QString() : QString::fromStdString(words::dataSize(shown.size));
    case Type:
        return typeOf(shown);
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
