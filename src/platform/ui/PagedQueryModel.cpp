/*
 * Shows a SELECT's rows by reading them on demand in blocks of kBlockRows. open() takes the row
 * count from the count query and prepares the select with LIMIT/OFFSET parameters; block() binds
 * those to read one block into a cache. valueAt() and data() turn a row into a block and an
 * offset, and look up the field by name among the statement's column names. close() drops the
 * statement and the cache.
 */
#include "platform/ui/PagedQueryModel.h"

#include "platform/Database.h"
#include "platform/Statement.h"

namespace platform::ui {

namespace {
// Blocks kept in memory; more are dropped and read again when shown again.
constexpr int kMaxBlocks = 64;
}  // namespace

PagedQueryModel::PagedQueryModel(Database& db, QList<QPair<QString, QString>> columns, QObject* parent)
    : QAbstractTableModel(parent), db_(db), columns_(std::move(columns)) {}

PagedQueryModel::~PagedQueryModel() = default;

// All state is cleared inside one model reset, so views never see stale rows from the previous
// query.
void PagedQueryModel::open(const QString& select, const QString& count) {
  beginResetModel();
  page_.reset();
  blocks_.clear();
  names_.clear();
  blocksRead_ = 0;
  active_ = false;
  rows_ = 0;
  try {
    Statement counter = db_.prepare(count);
    // A count query that returns no row gives zero rows.
    rows_ = counter.step() ? int(counter.columnInt(0)) : 0;
    select_ = select;
    page_ = std::make_unique<Statement>(db_.prepare(select + QStringLiteral("\nLIMIT :pageRows OFFSET :pageStart")));
    for (int i = 0; i < page_->columnCount(); ++i) names_ << page_->columnName(i);
    active_ = true;
  } catch (...) {
    rows_ = 0;
    page_.reset();
    endResetModel();
    throw;
  }
  endResetModel();
}

void PagedQueryModel::close() {
  beginResetModel();
  page_.reset();
  blocks_.clear();
  active_ = false;
  rows_ = 0;
  endResetModel();
}

const PagedQueryModel::Block& PagedQueryModel::block(int index) const {
  auto it = blocks_.constFind(index);
  if (it != blocks_.constEnd()) return *it;
  // When the cache is full it is emptied entirely rather than one block being evicted; the 65th
  // distinct block starts a fresh cache.
  if (blocks_.size() >= kMaxBlocks) blocks_.clear();
  Block rows;
  if (page_) {
    // Reset before binding so a previous run is not continued, and reset again afterwards so the
    // statement holds nothing between reads.
    page_->reset();
    page_->bind(QStringLiteral("pageRows"), kBlockRows);
    // The offset is computed in 64 bits. For example row 300 lies in block 2, read with OFFSET
    // 256, at offset 44.
    page_->bind(QStringLiteral("pageStart"), qint64(index) * kBlockRows);
    while (page_->step()) {
      QVector<QVariant> row(names_.size());
      for (int c = 0; c < names_.size(); ++c) row[c] = page_->column(c);
      rows.append(std::move(row));
    }
    page_->reset();
    ++blocksRead_;
  }
  // The returned reference is only valid until the next block() call, which may insert into or
  // clear the hash.
  return *blocks_.insert(index, std::move(rows));
}

QVariant PagedQueryModel::valueAt(int row, const QString& field) const {
  if (!active_ || row < 0 || row >= rows_) return {};
  const int column = int(names_.indexOf(field));
  if (column < 0) return {};
  const Block& b = block(row / kBlockRows);
  const int offset = row % kBlockRows;
  // A block can hold fewer rows than the count promised if the table shrank after open(); missing
  // rows read as null.
  return offset < b.size() ? b[offset][column] : QVariant();
}

int PagedQueryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int PagedQueryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant PagedQueryModel::data(const QModelIndex& index, int role) const {
  // Only the display role is served; every other role gets an empty value.
  if (role != Qt::DisplayRole || !index.isValid() || index.column() >= columns_.size()) return {};
  return valueAt(index.row(), columns_[index.column()].first);
}

QVariant PagedQueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columns_.size()) return {};
  return columns_[section].second;
}

}  // namespace platform::ui
