#pragma once
// Shows the rows a query kept (Query::setKeepRows) in a QTableView, one column per chosen
// field. Call reset() after the query is opened again.

#include <QAbstractTableModel>

namespace platform {

class Query;

class QueryModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  QueryModel(Query& query, QList<QPair<QString, QString>> columns /* field, title */,
             QObject* parent = nullptr);
  void reset();
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  Query& query_;
  QList<QPair<QString, QString>> columns_;
  int rows_ = 0;
};

}  // namespace platform
