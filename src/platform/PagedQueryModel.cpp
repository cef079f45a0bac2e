/*
 * A table model over a query too large to load at once. It reads rows in blocks by binding LIMIT
 * and OFFSET on prepared statements, caching up to kMaxBlocks blocks. open must run first: it
 * counts the rows with the count query and prepares the statements. columns_ pairs each shown
 * field name with its header text.
 */
#include "platform/PagedQueryModel.h"

#include <algorithm>

#include "platform/Database.h"
#include "platform/Statement.h"

namespace platform {

namespace {
// Blocks kept in memory; more are dropped and read again when shown again.
constexpr int kMaxBlocks = 64;
}  // namespace

PagedQueryModel::PagedQueryModel(Database& db, QList<QPair<QString, QString>> columns, QObject* parent)
    : QAbstractTableModel(parent), db_(db), columns_(std::move(columns)) {}

PagedQueryModel::~PagedQueryModel() = default;

void PagedQueryModel::open(const QString& select, const QString& count, const QString& reversed) {
  beginResetModel();
  page_.reset();
  reversedPage_.reset();
  blocks_.clear();
  names_.clear();
  blocksRead_ = 0;
  active_ = false;
  rows_ = 0;
  try {
    Statement counter = db_.prepare(count);
    // The row count comes only from the count query, so that query must count exactly what select
    // returns.
    rows_ = counter.step() ? int(counter.columnInt(0)) : 0;
    select_ = select;
    page_ = std::make_unique<Statement>(
        db_.prepare(select + QStringLiteral("\nLIMIT :pageRows OFFSET :pageStart")));
    for (int i = 0; i < page_->columnCount(); ++i) names_ << page_->columnName(i);
    if (!reversed.isEmpty())
      reversedPage_ = std::make_unique<Statement>(
          db_.prepare(reversed + QStringLiteral("\nLIMIT :pageRows OFFSET :pageStart")));
    active_ = true;
  } catch (...) {
    rows_ = 0;
    page_.reset();
    reversedPage_.reset();
    endResetModel();
    // On failure the model is left empty and reset before the error passes to the caller.
    throw;
  }
  endResetModel();
}

void PagedQueryModel::close() {
  beginResetModel();
  page_.reset();
  reversedPage_.reset();
  blocks_.clear();
  active_ = false;
  rows_ = 0;
  endResetModel();
}

const PagedQueryModel::Block& PagedQueryModel::block(int index) const {
  auto it = blocks_.constFind(index);
  if (it != blocks_.constEnd()) return *it;
  // Past the cap, every cached block is dropped at once, not just the oldest.
  if (blocks_.size() >= kMaxBlocks) blocks_.clear();
  Block rows;
  const qint64 start = qint64(index) * kBlockRows;
  const qint64 end = qMin<qint64>(start + kBlockRows, rows_);
  // Past the middle the rows are counted from the end, in the opposite order.
  const bool fromEnd = reversedPage_ && start > rows_ / 2;
  Statement* st = fromEnd ? reversedPage_.get() : page_.get();
  if (st && end > start) {
    st->reset();
    st->bind(QStringLiteral("pageRows"), end - start);
    st->bind(QStringLiteral("pageStart"), fromEnd ? rows_ - end : start);
    while (st->step()) {
      QVector<QVariant> row(names_.size());
      for (int c = 0; c < names_.size(); ++c) row[c] = st->column(c);
      rows.append(std::move(row));
    }
    st->reset();
    if (fromEnd) std::reverse(rows.begin(), rows.end());
    ++blocksRead_;
  }
  // A block is cached even when empty, as when fewer rows come back than were counted.
  return *blocks_.insert(index, std::move(rows));
}

QVariant PagedQueryModel::valueAt(int row, const QString& field) const {
  if (!active_ || row < 0 || row >= rows_) return {};
  const int column = int(names_.indexOf(field));
  if (column < 0) return {};
  const Block& b = block(row / kBlockRows);
  const int offset = row % kBlockRows;
  // Rows past the end of a short block read as null.
  return offset < b.size() ? b[offset][column] : QVariant();
}

int PagedQueryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}
int PagedQueryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant PagedQueryModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.column() >= columns_.size()) return {};
  return valueAt(index.row(), columns_[index.column()].first);
}

QVariant PagedQueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columns_.size())
    return {};
  return columns_[section].second;
}

}  // namespace platform
