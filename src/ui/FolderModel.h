#pragma once

#include "ui/FolderListing.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <vector>

namespace kolvex::ui {

// A folder's names for the file dialog, in the columns «Имя», «Размер», «Тип», «Дата изменения»:
// folders first, then files, each in the locale's order. A name shows as the path box shows it
// (undecodable bytes as "\xNN"). Everything shown comes from the listing; nothing here touches
// the file system.
class FolderModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit FolderModel(QObject* parent = nullptr);

    void setEntries(std::vector<FolderEntry> entries);
    const FolderEntry& entry(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<FolderEntry> entries_;
    QIcon folderIcon_;
    QIcon fileIcon_;
};

} // namespace kolvex::ui
