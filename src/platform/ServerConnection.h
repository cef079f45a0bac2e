#pragma once
// A connection to an archive kept on a PostgreSQL server, through libpq. The address is a
// libpq URL (postgresql://host:port/dbname?sslmode=...); the password never travels in the
// program's own files: libpq takes it from its password file or its service file. Every
// value reaches SQL as a parameter ($1, $2, ...), never pasted into the text. Failures throw
// EngineError with an Italian message.

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;

namespace platform {

class ServerStatement;

class ServerConnection {
 public:
  // Connects; a server that does not answer within the URL's connect_timeout (10 s when it
  // names none) is a failure, never a wait without end.
  explicit ServerConnection(const QString& url);
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Runs statements that return no rows (several, separated by ';', when `params` is empty).
  void exec(const QString& sql, const QVariantList& params = {});
  // The first column of the first row of a query; null when there is no row or the value
  // is NULL. Integers come back as qint64, everything else as text.
  QVariant scalar(const QString& sql, const QVariantList& params = {});
  // The server's version as libpq gives it (150018 for 15.18).
  int serverVersion() const;

  // What other sessions write: the connection listens on the channels of `tables` (upper
  // case names), where each table's trigger tells every row written (TableDef).
  void listen(const QStringList& tables);
  // The number of rows other sessions have been seen writing into the table (upper case)
  // since the connection listens; the notifications the server has sent so far are taken in
  // first, without waiting for more. The connection's own writes are not counted. The server
  // sends them between statements, once the other session's transaction committed.
  qint64 othersWrites(const QString& table);

  // Whether the connection is inside a transaction (also one that failed and awaits its
  // rollback).
  bool inTransaction() const;

  // For the statements on the connection (ServerStatement). The server answers one
  // statement at a time: the one still handing over its rows is told to read the rest of
  // them before `next` (null: a statement of the connection's own) is sent.
  pg_conn* handle() const { return conn_; }
  void takeOver(ServerStatement* next);
  void released(const ServerStatement* statement);
  // A name for a prepared statement that no other statement of the connection has.
  QByteArray newStatementName() { return "velaro_" + QByteArray::number(++statements_); }
  // Prepared statements no longer used: the server forgets them with a statement prepared
  // later, in the same round trip.
  void discard(QByteArray name) { discarded_.push_back(std::move(name)); }
  std::vector<QByteArray> takeDiscarded() { return std::exchange(discarded_, {}); }
  size_t discardedCount() const { return discarded_.size(); }
  // Each table's integer key, which stands for SQLite's rowid in the statements' texts
  // (upper-case table name -> key column).
  void setRowidColumns(const QHash<QString, QString>& columns) { rowidColumns_ = columns; }
  const QHash<QString, QString>& rowidColumns() const { return rowidColumns_; }
  // The program's columns as they are spelt (lower-case name -> name), for the names of a
  // query's columns, which the server gives in lower case.
  void setColumnNames(const QHash<QString, QString>& names) { columnNames_ = names; }
  const QHash<QString, QString>& columnNames() const { return columnNames_; }
  // Every row the connection's statements write into a table with an integer key is
  // reported with its key (upper-case table name) to `onWrite`, as the statement receives
  // it; `onWrite` must not use the connection. The last key inserted is kept.
  enum class Write { Insert, Update, Delete };
  using WriteFn = std::function<void(const QString& table, Write write, qint64 key)>;
  void setOnWrite(WriteFn onWrite) { onWrite_ = std::move(onWrite); }
  void reportWrite(const QString& table, Write write, qint64 key) {
    if (write == Write::Insert) lastInsertId_ = key;
    if (onWrite_) onWrite_(table, write, key);
  }
  qint64 lastInsertId() const { return lastInsertId_; }
  // The type the program declared for a column of one of its tables on the server
  // ("VARCHAR(16)", "DATE"), kept as the column's comment; empty for another column.
  QString declaredType(unsigned table, int column);
  // Throws the Italian EngineError for a failed result (null: the connection's own error).
  [[noreturn]] void fail(const pg_result* result) const;

  // Whether `text` is an address of an archive on a server (postgresql:// or postgres://).
  static bool isServerUrl(const QString& text);
  // The URL without its password (user:password@ or password=), for messages and logs.
  static QString displayUrl(const QString& url);

 private:
  pg_conn* conn_ = nullptr;
  ServerStatement* streaming_ = nullptr;
  qint64 statements_ = 0;
  std::vector<QByteArray> discarded_;
  QHash<quint64, QString> declared_;
  QHash<QString, QString> rowidColumns_;
  QHash<QString, QString> columnNames_;
  qint64 lastInsertId_ = 0;
  WriteFn onWrite_;
  QHash<QString, qint64> othersWrites_;
};

}  // namespace platform
