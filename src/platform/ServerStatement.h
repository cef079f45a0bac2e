#pragma once
// One prepared statement on an archive kept on a PostgreSQL server, behind Statement. The
// text is written for SQLite and translated (serverDialect); values travel as text (bytes
// for a bytea), written for the type the server gave each parameter. Rows are read one at a
// time as the server sends them (libpq's single-row mode), so a long query takes no more
// memory than a row; when another statement needs the connection meanwhile, the rows not
// yet read are kept here until they are.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <vector>

#include "platform/ServerConnection.h"

struct pg_result;

namespace platform {

enum class ColumnType;

class ServerStatement {
 public:
  ServerStatement(std::shared_ptr<ServerConnection> server, const QString& sql);
  ~ServerStatement();
  ServerStatement(const ServerStatement&) = delete;
  ServerStatement& operator=(const ServerStatement&) = delete;

  // The number ($n) of a parameter named as in the SQLite text (":anno", "anno", "?2"); 0
  // when the text has none of that name.
  int parameterIndex(const QString& name) const;
  // Values for the parameters (1-based), each written as the type the server gave the
  // parameter reads it: an integer for a text column travels as its digits, a whole
  // number of a double or of a text for an integer column as an integer, as SQLite would
  // store or compare them.
  void bindInt(int index, qint64 value);
  void bindDouble(int index, double value);
  void bindText(int index, QByteArray utf8);
  void bindNull(int index);
  bool step();
  void reset();
  // Rows changed by the last statement run to its end.
  int changes() const { return changes_; }

  int columnCount() const { return int(names_.size()); }
  QString columnName(int i) const { return names_.value(i); }
  QString columnDeclType(int i) const { return declTypes_.value(i); }
  ColumnType columnType(int i) const;
  qint64 columnInt(int i) const;
  double columnDouble(int i) const;
  QByteArrayView columnUtf8(int i) const;
  bool columnIsNull(int i) const;

  // Reads the rows the server still has to send, so that the connection is free.
  void buffer();

 private:
  using Result = std::unique_ptr<pg_result, void (*)(pg_result*)>;
  void set(int index, QByteArray value, bool binary = false);
  unsigned parameterType(int index) const;
  // A statement that returns no rows of its own (a write) runs to its end at once, in one
  // round trip; inside a transaction within a savepoint of its own, so that a failure
  // undoes only the statement and the transaction goes on, as it does in SQLite.
  void runWhole();
  void send();
  // The next result from the connection; null when the statement has sent everything.
  Result receive();
  void drain();
  void throwKept();
  // Reports the key a row of a write returned; false for a row of the statement's own.
  bool tookKey(pg_result* row, int index = 0);
  std::shared_ptr<ServerConnection> server_;
  QByteArray name_;
  QStringList parameters_;
  QStringList names_;
  QStringList declTypes_;
  std::vector<unsigned> types_;
  std::vector<unsigned> parameterTypes_;
  std::vector<QByteArray> values_;
  std::vector<bool> nulls_;
  std::vector<int> formats_;  // 1 for a value sent as bytes (bytea)
  enum class State { Ready, Streaming, Done } state_ = State::Ready;
  Result row_;
  std::deque<Result> kept_;  // rows read ahead while another statement had the connection
  Result keptFailure_;
  int changes_ = 0;
  // A write into a table with an integer key has the server return the key of each row it
  // wrote (RETURNING), which the connection reports (ServerConnection::reportWrite); those
  // rows are not the statement's own.
  QString written_;
  ServerConnection::Write write_ = ServerConnection::Write::Insert;
};

}  // namespace platform
