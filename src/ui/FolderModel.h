#pragma once

#include "files/FolderListing.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <vector>

namespace kolvex::ui {

// A folder's names for the file dialog, in the columns «Имя», «Размер», «Тип», «Дата изменения»:
// folders first, then files, each sorted by the column asked (names in the locale's order, with
// numbers in their natural order). Hidden names only when asked. A name shows as the path box
// shows it (undecodable bytes and control characters as "\xNN"). Everything shown comes from the
// listing; nothing here touches the file system.
class FolderModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit FolderModel(QObject* parent = nullptr);

    void setEntries(std::vector<FolderEntry> entries);
    void setHiddenShown(bool shown);
    const FolderEntry& entry(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    QString typeOf(const FolderEntry& entry) const;
    // The entries shown, from all of them, in the order asked.
    void arrange();

    std::vector<FolderEntry> all_;
    std::vector<FolderEntry> entries_;
    bool hiddenShown_ = false;
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    QIcon folderIcon_;
    QIcon fileIcon_;
};

} // namespace kolvex::ui
