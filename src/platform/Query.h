#pragma once
// An SQL query on the archive with named parameters (":anno"). A SELECT is read forward
// row by row (value() reads the current row); a query meant for a grid or a pick list can
// keep all its rows (setKeepRows) and then moves freely and knows its row count. Kept rows
// hold the values as SQLite gave them (texts as UTF-8 bytes in one buffer) and become
// QVariants only when read, so that a search costs little more than stepping through it.
// Failures throw EngineError.

#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Statement.h"

namespace platform {

class Database;

class Query {
 public:
  explicit Query(Database& db);
  ~Query();

  void setSql(const QString& sql);
  void setSql(const QStringList& lines) { setSql(lines.join('\n')); }
  QString sql() const { return sql_; }
  void bind(const QString& name, const QVariant& value);
  void setKeepRows(bool keep) { keepRows_ = keep; }
  // The text set is one of a fixed few that are opened again and again (a search): a query
  // that keeps its rows then runs the connection's prepared statement of it, read to its end
  // within open(), instead of preparing the text at every opening. Set after setSql, which
  // clears it.
  void setReusePrepared(bool reuse) { reusePrepared_ = reuse; }

  void open();     // runs a SELECT; the first row (if any) becomes current
  void execSql();  // runs a statement that returns no rows
  void close();
  bool active() const { return active_; }

  bool eof() const { return eof_; }
  bool next();
  QStringList fieldNames() const { return names_; }
  // The declared type of the column behind a result column (empty for an expression).
  QString declaredType(int column) const { return declTypes_.value(column); }
  QVariant value(const QString& field) const;
  QVariant value(int column) const;

  // Only with setKeepRows: row count and free moves.
  int recordCount() const { return rowCount_; }
  int recNo() const { return pos_; }
  bool moveTo(int row);
  bool first() { return moveTo(0); }
  bool last() { return moveTo(rowCount_ - 1); }
  QVariant valueAt(int row, const QString& field) const;

 private:
  Database& db_;
  QString sql_;
  QVariantMap binds_;
  bool keepRows_ = false;
  bool reusePrepared_ = false;
  bool active_ = false;
  bool eof_ = true;
  std::unique_ptr<Statement> st_;
  QStringList names_;
  QStringList declTypes_;
  QVector<QVariant> current_;
  // Kept rows: rowCount_ × names_.size() cells, row after row.
  struct Cell {
    qint64 number = 0;  // an integer, a double's bits, or a text's offset in texts_
    int size = 0;       // a text's bytes
    ColumnType type = ColumnType::Null;
  };
  QVariant cellValue(int row, int column) const;
  std::vector<Cell> cells_;
  std::string texts_;
  int rowCount_ = 0;
  int pos_ = -1;
};

}  // namespace platform
