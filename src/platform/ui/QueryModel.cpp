/*
 * Table model over the rows a Query kept. reset() takes the query's record count while the query
 * is active, or zero otherwise. data() asks the Query for each cell by row and field name. Columns
 * and headers come from the pairs of field and title.
 */
#include "platform/ui/QueryModel.h"

#include "platform/Query.h"

namespace platform {

QueryModel::QueryModel(Query& query, QList<QPair<QString, QString>> columns, QObject* parent)
    : QAbstractTableModel(parent), query_(query), columns_(std::move(columns)) {}

void QueryModel::reset() {
  beginResetModel();
  // The row count is read only here, so the view shows rows added to the query only after the next
  // reset().
  rows_ = query_.active() ? query_.recordCount() : 0;
  endResetModel();
}

int QueryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}
int QueryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant QueryModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return {};
  return query_.valueAt(index.row(), columns_[index.column()].first);
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= columns_.size()) return {};
  return columns_[section].second;
}

}  // namespace platform
