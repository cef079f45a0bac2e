#pragma once
// A connection to an archive kept on a PostgreSQL server, through libpq. The address is a
// libpq URL (postgresql://host:port/dbname?sslmode=...); the password never travels in the
// program's own files: libpq takes it from its password file or its service file. Every
// value reaches SQL as a parameter ($1, $2, ...), never pasted into the text. Failures throw
// EngineError with an Italian message.

#include <QString>
#include <QVariant>
#include <QVariantList>

struct pg_conn;

namespace platform {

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

  // Whether `text` is an address of an archive on a server (postgresql:// or postgres://).
  static bool isServerUrl(const QString& text);
  // The URL without its password (user:password@ or password=), for messages and logs.
  static QString displayUrl(const QString& url);

 private:
  pg_conn* conn_ = nullptr;
};

}  // namespace platform
