#pragma once
// A small HTTP/1.1 server for the tests of the update check, on 127.0.0.1 only. Each path
// has a canned answer; a body can be sent in slices (so that progress shows) and cut off
// after some bytes, as a broken connection would.

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QTcpServer>

namespace testing {

struct HttpAnswer {
  int status = 200;
  QByteArray body;
  int slices = 1;        // the body goes out in this many parts, a few milliseconds apart
  qint64 cutAfter = -1;  // the connection drops after this many bytes of the body
  int sliceMs = 10;      // between slices
};

class HttpServer : public QObject {
  Q_OBJECT
 public:
  HttpServer();
  void set(const QString& path, const HttpAnswer& answer) { answers_[path] = answer; }
  // "http://127.0.0.1:PORT"
  QString address() const;
  QStringList requests() const { return requests_; }  // the paths asked for, in order
  // Connections accepted and not yet closed by either side.
  int openConnections() const { return open_; }
  // A port of 127.0.0.1 on which nothing listens.
  static quint16 closedPort();

 private:
  void serve(class QTcpSocket* socket);
  QTcpServer server_;
  QHash<QString, HttpAnswer> answers_;
  QStringList requests_;
  int open_ = 0;
};

}  // namespace testing
