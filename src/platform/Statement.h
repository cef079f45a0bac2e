#pragma once
// One prepared statement on the archive's connection, in the folder's files (SQLite) or on
// a server (ServerStatement): the text is SQLite's in both cases. Named parameters
// (":anno") are bound by name; every value reaches SQL as a bound parameter, never pasted
// into the text. Failures throw EngineError (with SQLite's result code on the files).

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QVariant>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class ServerConnection;
class ServerStatement;

// The kind of a value read, whichever store it comes from (SQLite's storage classes).
enum class ColumnType { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

class Statement {
 public:
  Statement(sqlite3* db, const QString& sql);
  Statement(const std::shared_ptr<ServerConnection>& server, const QString& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement(Statement&& other) noexcept;

  // Binds :name (the colon may be left out). A name the text does not have is an error
  // (EngineError), never ignored.
  void bind(const QString& name, const QVariant& value);
  bool hasParameter(const QString& name) const;
  void bind(int index, const QVariant& value);  // 1-based
  // The same for one kind of value, without a QVariant on the way, for loops that bind a
  // row at a time: bindDate binds NULL for an invalid date, bindText never does.
  void bindText(int index, QStringView text);
  void bindInt(int index, qint64 value);
  void bindDate(int index, const QDate& date);
  // Next row: true while there is one.
  bool step();
  void reset();
  // Runs to the end; returns the number of rows changed.
  int exec();

  int columnCount() const;
  QString columnName(int i) const;
  // The declared type of the table column behind a result column ("DATE", "VARCHAR(16)"),
  // empty for an expression.
  QString columnDeclType(int i) const;
  QVariant column(int i) const;
  qint64 columnInt(int i) const;
  QString columnText(int i) const;
  // The column's UTF-8 bytes as SQLite holds them, valid until the next step(); a null view
  // for NULL. For loops over many rows that decode into buffers of their own.
  QByteArrayView columnUtf8(int i) const;
  bool columnIsNull(int i) const;
  ColumnType columnType(int i) const;
  QString sql() const { return sql_; }

 private:
  void fail(int rc) const;
  void bindServer(int index, const QVariant& value);
  sqlite3* db_ = nullptr;
  QByteArray utf8_;  // the last text bound, its buffer kept from bind to bind
  sqlite3_stmt* stmt_ = nullptr;
  QString sql_;
  // On a server; the SQLite members stay empty then. Every call asks this first, a branch
  // that costs the files' path nothing measurable.
  std::unique_ptr<ServerStatement> server_;
};

}  // namespace platform
