#include "platform/Query.h"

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
}

void Query::bind(const QString& name, const QVariant& value) {
  binds_.insert(name, value);
}

void Query::open() {
  close();
  st_ = std::make_unique<Statement>(db_.prepare(sql_));
  for (auto it = binds_.constBegin(); it != binds_.constEnd(); ++it) st_->bind(it.key(), it.value());
  names_.clear();
  declTypes_.clear();
  for (int i = 0; i < st_->columnCount(); ++i) {
    names_ << st_->columnName(i);
    declTypes_ << st_->columnDeclType(i);
  }
  active_ = true;
  if (keepRows_) {
    while (st_->step()) {
      readRow();
      rows_.append(current_);
    }
    st_.reset();
    pos_ = rows_.isEmpty() ? -1 : 0;
    eof_ = rows_.isEmpty();
    current_ = rows_.isEmpty() ? QVector<QVariant>() : rows_.first();
    return;
  }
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
  rows_.clear();
  current_.clear();
  pos_ = -1;
}

void Query::readRow() {
  current_.resize(st_->columnCount());
  for (int i = 0; i < current_.size(); ++i) current_[i] = st_->column(i);
}

bool Query::next() {
  if (!active_ || eof_) return false;
  if (keepRows_) return moveTo(pos_ + 1) || (eof_ = true, false);
  eof_ = !st_->step();
  return !eof_;
}

bool Query::moveTo(int row) {
  if (row < 0 || row >= rows_.size()) return false;
  pos_ = row;
  current_ = rows_[row];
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
  if (row < 0 || row >= rows_.size() || i < 0) return {};
  return rows_[row][i];
}

}  // namespace platform
