#include "HttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace testing {

HttpServer::HttpServer() {
  if (!server_.listen(QHostAddress::LocalHost)) qFatal("impossibile aprire il server di prova");
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    // One `newConnection` signal can stand for several sockets, so all pending ones are taken.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      auto* request = new QByteArray;
      ++open_;
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QTcpSocket::disconnected, this, [this] { --open_; });
      // The buffer lives as long as the socket, which is deleted with `deleteLater` after it
      // disconnects.
      connect(socket, &QObject::destroyed, [request] { delete request; });
      connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
        *request += socket->readAll();
        // The "answered" flag keeps later reads (for example a request body) from serving the same
        // socket twice.
        if (!request->contains("\r\n\r\n") || socket->property("answered").toBool()) return;
        socket->setProperty("answered", true);
        // The second space-separated token of the request line is the path: "GET /x/release.inf
        // HTTP/1.1" gives "/x/release.inf".
        socket->setProperty("path", QString::fromLatin1(request->split(' ').value(1)));
        serve(socket);
      });
    }
  });
}

QString HttpServer::address() const {
  return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

// The system picks a free port, and the probe closes it again, so nothing in this process listens
// on it afterwards.
quint16 HttpServer::closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

void HttpServer::serve(QTcpSocket* socket) {
  const QString path = socket->property("path").toString();
  requests_ << path;
  const HttpAnswer answer = answers_.value(path, HttpAnswer{404, "non trovato", 1, -1});
  // Content-Length is always the full body size, even when `cutAfter` shortens what is sent. The
  // client therefore sees a short body followed by a closed connection.
  socket->write(
      QStringLiteral("HTTP/1.1 %1 %2\r\nContent-Type: application/octet-stream\r\nContent-Length: %3\r\n"
                     "Connection: close\r\n\r\n")
          .arg(answer.status)
          .arg(answer.status == 200 ? "OK" : "Errore")
          .arg(answer.body.size())
          .toLatin1());
  const QByteArray body = answer.cutAfter >= 0 ? answer.body.left(answer.cutAfter) : answer.body;
  const int slices = std::max(1, answer.slices);
  // Slice size rounds up: a 10-byte body in 3 slices gives a step of 4, so 4, 4 and 2 bytes are
  // sent. A slice count below 1 counts as 1.
  const qsizetype step = (body.size() + slices - 1) / slices;
  QPointer<QTcpSocket> alive(socket);
  // The loop runs to `slices` inclusive. The extra timer, at `slices * sliceMs`, disconnects after
  // the last slice. `alive` covers a socket that was deleted before its timer fired.
  for (int i = 0; i <= slices; ++i) {
    QTimer::singleShot(answer.sliceMs * i, socket, [alive, body, step, i, slices] {
      if (!alive) return;
      if (i < slices) {
        alive->write(body.mid(i * step, step));
        alive->flush();
      } else {
        alive->disconnectFromHost();
      }
    });
  }
}

}  // namespace testing
