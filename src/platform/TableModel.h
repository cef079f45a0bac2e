#pragma once
// Shows a table handle in a QTableView: one column per chosen field, rows read on demand
// by the handle. The model follows the handle row by row (rows inserted, removed, changed)
// and is reset only when the handle reads its rows again wholesale.
//
// It never throws: an engine error while a view asks for a cell (a file damaged while it
// is shown) gives an empty cell, and the operator is told once, in Italian, after the
// painting, through the Operator set here or the default one.

#include <QAbstractTableModel>
#include <QPointer>
#include <functional>

#include "platform/TableHandle.h"

namespace platform {

class Operator;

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

  // Who is told of an engine error met while showing cells (none: the default).
  void setOperator(Operator* op) { op_ = op; }
  // The program's Operator, for every model without one of its own.
  static void setDefaultOperator(Operator* op);

 private:
  void reset();
  void reportLater(const QString& message) const;
  QPointer<TableHandle> handle_;
  QList<Column> columns_;
  int rows_ = 0;
  Operator* op_ = nullptr;
  mutable bool reported_ = false;
};

}  // namespace platform
