#pragma once
// The PostgreSQL server of the tests (tools/pg/cluster.sh, started by CTest's fixture "pg"):
// its URL comes from the fixture's state folder (VELARO_PG_STATE) or straight from
// VELARO_PG_URL. Without a server the tests that need one skip and print why.

#include <QString>
#include <memory>

namespace platform {
class ServerConnection;
}

namespace testing {

struct TestServer {
  QString url;         // empty when there is no server
  QString skipReason;  // why, then
};
TestServer testServer();

// A fresh, empty database of its own on the test server for the life of the object, so
// that no test sees another's leftovers (CTest runs several at once). Its URL is the
// server's with the database's name in place of the fixture's.
class ServerDatabase {
 public:
  // `icuLocale`: the database sorts and compares by that locale of ICU ("it") instead of
  // the server's default.
  // `from`: a copy of that database (made a template of the server's) instead of an empty one.
  explicit ServerDatabase(const QString& serverUrl, const QString& icuLocale = {}, const QString& from = {});
  ~ServerDatabase();
  ServerDatabase(const ServerDatabase&) = delete;
  ServerDatabase& operator=(const ServerDatabase&) = delete;
  QString url() const { return url_; }
  QString name() const { return name_; }

 private:
  std::unique_ptr<platform::ServerConnection> admin_;
  QString name_;
  QString url_;
};

}  // namespace testing

// Skips the running test, with the reason, when there is no server; else declares `server`
// (TestServer) with its URL.
#define VELARO_REQUIRE_SERVER(server)                       \
  const testing::TestServer server = testing::testServer(); \
  if (server.url.isEmpty()) QSKIP(qPrintable(server.skipReason));
