/*
 * Shows a TableHandle's rows in a view, keeping its own count rows_ in step with the handle's
 * per-row signals and resetting only when the handle reads its rows again wholesale. Cells are
 * read with valueAtNoSync, so painting never takes in new writes while the view draws. An engine
 * error becomes an empty cell and is reported once, later from the event loop, to the model's
 * operator or the shared default.
 */
#include "platform/TableModel.h"

#include <QDate>
#include <QTimer>

#include "platform/EngineError.h"
#include "platform/Operator.h"
#include "platform/TableHandle.h"

namespace platform {

namespace {
// Used by every model whose own op_ is null.
Operator* defaultOperator = nullptr;
}

void TableModel::setDefaultOperator(Operator* op) {
  defaultOperator = op;
}

TableModel::TableModel(TableHandle* handle, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), handle_(handle), columns_(std::move(columns)) {
  // Only an active handle has rows to count; a missing or closed handle shows none.
  rows_ = handle_ && handle_->active() ? handle_->recordCount() : 0;
  if (!handle_) return;
  connect(handle_, &TableHandle::rowsReloaded, this, &TableModel::reset);
  connect(handle_, &TableHandle::rowAboutToBeInserted, this, [this](int row) {
    beginInsertRows({}, row, row);
    // rows_ grows between beginInsertRows and endInsertRows, so the view reads the new count only
    // after the insertion is announced.
    ++rows_;
  });
  connect(handle_, &TableHandle::rowInserted, this, [this] { endInsertRows(); });
  connect(handle_, &TableHandle::rowAboutToBeRemoved, this, [this](int row) {
    beginRemoveRows({}, row, row);
    --rows_;
  });
  connect(handle_, &TableHandle::rowRemoved, this, [this] { endRemoveRows(); });
  connect(handle_, &TableHandle::rowUpdated, this, [this](int row) {
    // A row beyond rows_ is not in the model yet, and with no columns there is no range to report.
    if (row < rows_ && !columns_.isEmpty())
      emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
  });
  // The current row edited shows its buffer.
  connect(handle_, &TableHandle::fieldChanged, this, [this] {
    // Browse shows stored values, so only a row in Insert or Edit, whose buffer changed, is
    // repainted; recNo -1 falls outside the range check.
    const int row = handle_->state() == TableHandle::State::Browse ? -1 : handle_->recNo();
    if (row >= 0 && row < rows_ && !columns_.isEmpty())
      emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1));
  });
}

void TableModel::reset() {
  beginResetModel();
  // Zeroed first so that a failing recordCount leaves an empty model rather than a stale count.
  rows_ = 0;
  try {
    rows_ = handle_ && handle_->active() ? handle_->recordCount() : 0;
  } catch (const EngineError& e) {
    reportLater(e.message());
  }
  endResetModel();
}

int TableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}
int TableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

void TableModel::reportLater(const QString& message) const {
  // reported_ is never cleared here, so one message covers every later failing cell.
  if (reported_) return;
  reported_ = true;
  Operator* op = op_ ? op_ : defaultOperator;
  if (!op) {
    qWarning("%s", qPrintable(message));
    return;
  }
  // Never a message box from inside a paint: after it, from the event loop.
  const QString text =
      QStringLiteral(
          "Impossibile leggere alcune righe dell'archivio: %1.\rLe righe non leggibili sono mostrate vuote.")
          .arg(message);
  // A zero-delay timer owned by this model runs after the current paint and is dropped if the
  // model is destroyed first.
  QTimer::singleShot(0, this, [op, text] { op->error(QStringLiteral("VELARO"), text); });
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !handle_ || index.row() >= rows_ || index.column() >= columns_.size()) return {};
  const Column& c = columns_[index.column()];
  if (role != Qt::DisplayRole && role != Qt::EditRole && !(c.display && role == Qt::DecorationRole))
    return {};
  try {
    const QVariant v = handle_->valueAtNoSync(index.row(), c.field);
    if (c.display) return c.display(v, role);
    if (role == Qt::DecorationRole) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    return v;
  } catch (const EngineError& e) {
    reportLater(e.message());
  } catch (const std::exception& e) {
    reportLater(QString::fromLocal8Bit(e.what()));
  }
  return {};
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal && section >= 0 && section < columns_.size())
    return columns_[section].title;
  // Row numbers start at 1: section 0 shows 1.
  if (orientation == Qt::Vertical) return section + 1;
  return {};
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

}  // namespace platform
