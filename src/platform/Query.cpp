/*
 * Runs SQL through the Database's prepared statements in one of two modes: read forward, where st_
 * stays open and each next() steps it, or kept rows, where open() steps the statement to its end,
 * packs every value into cells_ and texts_, and then serves rows through moveTo. setSql resets the
 * text, the bindings and the reuse flag, so bind and setReusePrepared must follow it. open() and
 * execSql() both close first, so any earlier result is dropped. names_ and declTypes_ are filled
 * at each open and give the columns for both modes.
 */
#include "platform/Query.h"

#include <cstring>

#include "platform/Database.h"
#include "platform/EngineError.h"
#include "platform/Statement.h"

namespace platform {

Query::Query(Database& db) : db_(db) {}
Query::~Query() = default;

void Query::setSql(const QString& sql) {
  close();
  sql_ = sql;
  binds_.clear();
  reusePrepared_ = false;
}

void Query::bind(const QString& name, const QVariant& value) {
  binds_.insert(name, value);
}

void Query::open() {
  close();
  // Reuse needs kept rows: the connection's cached statement is read to its end and reset within
  // this call, never left open in st_.
  const bool reuse = reusePrepared_ && keepRows_;
  if (!reuse) st_ = std::make_unique<Statement>(db_.prepare(sql_));
  // The connection's statement comes back reset, its bindings cleared.
  Statement& st = reuse ? db_.cached(sql_) : *st_;
  for (auto it = binds_.constBegin(); it != binds_.constEnd(); ++it) st.bind(it.key(), it.value());
  names_.clear();
  declTypes_.clear();
  for (int i = 0; i < st.columnCount(); ++i) {
    names_ << st.columnName(i);
    declTypes_ << st.columnDeclType(i);
  }
  active_ = true;
  if (keepRows_) {
    const int columns = st.columnCount();
    while (st.step()) {
      for (int i = 0; i < columns; ++i) {
        Cell cell;
        cell.type = st.columnType(i);
        if (cell.type == ColumnType::Integer) {
          cell.number = st.columnInt(i);
        } else if (cell.type == ColumnType::Float) {
          const double d = st.column(i).toDouble();
          std::memcpy(&cell.number, &d, sizeof d);
        } else if (cell.type != ColumnType::Null) {
          const QByteArrayView text = st.columnUtf8(i);
          // Texts go one after another into texts_: a first text "ab" gets offset 0 and size 2,
          // and a following "xyz" gets offset 2 and size 3.
          cell.number = qint64(texts_.size());
          cell.size = int(text.size());
          texts_.append(text.data(), size_t(text.size()));
        }
        cells_.push_back(cell);
      }
      ++rowCount_;
    }
    // Read to its end: the statement holds nothing of the file any more.
    if (reuse)
      st.reset();
    else
      st_.reset();
    if (rowCount_ > 0) {
      moveTo(0);
    } else {
      pos_ = -1;
      eof_ = true;
    }
    return;
  }
  // Forward mode: st_ stays open and its first step makes the first row current; an empty result
  // sets eof_ at once.
  eof_ = !st_->step();
}

void Query::execSql() {
  close();
  Statement st = db_.prepare(sql_);
  for (auto it = binds_.constBegin(); it != binds_.constEnd(); ++it) st.bind(it.key(), it.value());
  st.exec();
}

void Query::close() {
  st_.reset();
  active_ = false;
  eof_ = true;
  // The buffers of a list of ordinary size stay for the next opening, which would otherwise
  // grow them again from nothing; those of a very long list are given back.
  constexpr size_t kKeptCells = 1 << 16;
  cells_.clear();
  // kKeptCells is 65536 cells; the text buffer keeps up to 65536 × 16 = 1,048,576 bytes of
  // capacity.
  if (cells_.capacity() > kKeptCells) cells_.shrink_to_fit();
  texts_.clear();
  if (texts_.capacity() > kKeptCells * 16) texts_.shrink_to_fit();
  rowCount_ = 0;
  current_.clear();
  pos_ = -1;
}

QVariant Query::cellValue(int row, int column) const {
  // Cells lie row after row: with 3 columns, row 2 column 1 is cell 2 × 3 + 1 = 7.
  const Cell& cell = cells_[size_t(row) * size_t(names_.size()) + size_t(column)];
  switch (cell.type) {
    case ColumnType::Integer:
      return QVariant(cell.number);
    case ColumnType::Float: {
      double d = 0;
      std::memcpy(&d, &cell.number, sizeof d);
      return QVariant(d);
    }
    case ColumnType::Null:
      return QVariant();
    default:
      return QVariant(QString::fromUtf8(texts_.data() + cell.number, cell.size));
  }
}

bool Query::next() {
  if (!active_ || eof_) return false;
  // Past the last kept row moveTo fails and leaves pos_ on the last row; eof_ is set so that later
  // calls return false at once.
  if (keepRows_) return moveTo(pos_ + 1) || (eof_ = true, false);
  eof_ = !st_->step();
  return !eof_;
}

bool Query::moveTo(int row) {
  if (row < 0 || row >= rowCount_) return false;
  pos_ = row;
  current_.resize(names_.size());
  for (int i = 0; i < current_.size(); ++i) current_[i] = cellValue(row, i);
  eof_ = false;
  return true;
}

QVariant Query::value(int column) const {
  if (column < 0 || column >= names_.size() || eof_) return {};
  // A query read forward converts only the columns asked for, straight from the row.
  if (st_) return st_->column(column);
  return current_.value(column);
}

QVariant Query::value(const QString& field) const {
  // An exact name wins; a case-insensitive match is tried only when there is none, and a name
  // matching neither throws.
  const int i = int(names_.indexOf(field));
  if (i < 0) {
    for (int j = 0; j < names_.size(); ++j)
      if (names_[j].compare(field, Qt::CaseInsensitive) == 0) return value(j);
    throw EngineError(QStringLiteral("Campo %1 inesistente nella query").arg(field),
                      EngineError::Kind::Other);
  }
  return value(i);
}

QVariant Query::valueAt(int row, const QString& field) const {
  const int i = int(names_.indexOf(field));
  // Reads kept rows without moving pos_ or current_; a bad row or unknown field gives an invalid
  // QVariant instead of throwing.
  if (row < 0 || row >= rowCount_ || i < 0) return {};
  return cellValue(row, i);
}

}  // namespace platform
