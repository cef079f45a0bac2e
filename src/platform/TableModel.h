#pragma once
// Shows a table handle in a QTableView: one column per chosen field, rows read on demand
// by the handle. The model follows the handle (rows and current row changes).

#include "platform/TableHandle.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <functional>

namespace platform {

class TableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct Column {
    QString field;
    QString title;
    // Optional: what the cell shows, from the field's value (e.g. a code as a word).
    std::function<QVariant(const QVariant& value, int role)> display;
  };
  TableModel(TableHandle* handle, QList<Column> columns, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  TableHandle* handle() const { return handle_; }

 private:
  void reset();
  QPointer<TableHandle> handle_;
  QList<Column> columns_;
  int rows_ = 0;
};

}  // namespace platform
