#pragma once
// The cores' tests once more on the server: with VELARO_TEST_STORE=server (CTest's second
// passes) the archive a test makes in its folder lives in a fresh database of the tests'
// server instead, a copy of one holding the municipalities, built once per run. The data
// module takes the database from VELARO_TEST_SERVER_URL. Without that variable nothing
// changes: the archive is the folder's files.

#include <QByteArray>
#include <memory>
#include <stdexcept>

#include "ServerDatabase.h"
#include "data/Comuni.h"
#include "data/Schema.h"
#include "platform/Database.h"

namespace testing {

inline bool serverArchiveChosen() {
  return qgetenv("VELARO_TEST_STORE") == "server";
}

// A case that cannot hold on the server skips, with its reason.
#define VELARO_FILES_ONLY(reason) \
  if (testing::serverArchiveChosen()) QSKIP("sul server: " reason);

// For its life the archives made are the folders' files again (to compare the two stores).
struct FilesStore {
  const QByteArray chosen = qgetenv("VELARO_TEST_STORE");
  FilesStore() { qunsetenv("VELARO_TEST_STORE"); }
  ~FilesStore() { qputenv("VELARO_TEST_STORE", chosen); }
  FilesStore(const FilesStore&) = delete;
  FilesStore& operator=(const FilesStore&) = delete;
};

struct ServerArchive {
  std::unique_ptr<ServerDatabase> db;
  ServerArchive() {
    if (!serverArchiveChosen()) return;
    const TestServer server = testServer();
    if (server.url.isEmpty()) throw std::runtime_error(server.skipReason.toStdString());
    db = std::make_unique<ServerDatabase>(server.url, QString(), model(server.url));
    qputenv("VELARO_TEST_SERVER_URL", db->url().toUtf8());
  }
  ~ServerArchive() {
    if (db) qunsetenv("VELARO_TEST_SERVER_URL");
  }
  ServerArchive(const ServerArchive&) = delete;
  ServerArchive& operator=(const ServerArchive&) = delete;

 private:
  // The database every archive of the run copies: the municipalities, as a new archive has
  // them.
  static QString model(const QString& serverUrl) {
    static std::unique_ptr<ServerDatabase> model;
    if (!model) {
      auto made = std::make_unique<ServerDatabase>(serverUrl);
      platform::Database db;
      db.setServer(made->url());
      db.setSchema(data::currentSchema(), data::olderSchema());
      db.connect();
      data::buildComuni(db);
      db.disconnect();
      model = std::move(made);
    }
    return model->name();
  }
};

}  // namespace testing
