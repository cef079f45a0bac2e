/*
 * Presents a TableHandle as a flat, read-only Qt table. The row count is cached in rows_ and
 * refreshed by a model reset each time the handle signals rowsChanged. Every cell is read from the
 * handle on demand, through the column's field and optional display function.
 */
#include "platform/ui/TableModel.h"

#include "platform/TableHandle.h"

#include <QDate>

namespace platform {

TableModel::TableModel(TableHandle* handle, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), handle_(handle), columns_(std::move(columns)) {
  // An absent or inactive handle shows zero rows.
  rows_ = handle_ && handle_->active() ? handle_->recordCount() : 0;
  connect(handle_, &TableHandle::rowsChanged, this, &TableModel::reset);
}

void TableModel::reset() {
  beginResetModel();
  rows_ = handle_ && handle_->active() ? handle_->recordCount() : 0;
  endResetModel();
}

int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

QVariant TableModel::data(const QModelIndex& index, int role) const {
  // Rows past the cached count are refused, so a stale index between a change and its reset reads
  // nothing.
  if (!index.isValid() || !handle_ || index.row() >= rows_ || index.column() >= columns_.size()) return {};
  const Column& c = columns_[index.column()];
  // Decoration is asked only of columns with a display function; that function gets the raw value
  // and the role.
  if (role != Qt::DisplayRole && role != Qt::EditRole && !(c.display && role == Qt::DecorationRole)) return {};
  const QVariant v = handle_->valueAt(index.row(), c.field);
  if (c.display) return c.display(v, role);
  if (role == Qt::DecorationRole) return {};
  if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
  return v;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal && section >= 0 && section < columns_.size()) return columns_[section].title;
  // Row headers count from 1.
  if (orientation == Qt::Vertical) return section + 1;
  return {};
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace platform
