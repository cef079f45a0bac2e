#pragma once
// A small archive of two tables of its own (VOCI ordered by IDX_NOME, GRUPPI), for the
// tests of the engine.

#include <QTest>
#include <memory>
#include <stdexcept>

#include "ServerDatabase.h"
#include "TestFolder.h"
#include "platform/Database.h"
#include "platform/TableDef.h"
#include "platform/TableHandle.h"

namespace testing {

inline platform::TableDef itemsDef() {
  using platform::FieldType;
  platform::TableDef t;
  t.name = "VOCI";
  t.fields = {{"ID", FieldType::AutoInc, 0},
              {"GRUPPO", FieldType::Integer, 0},
              {"NOME", FieldType::Text, 10},
              {"CODICE", FieldType::Text, 1},
              {"DATA", FieldType::Date, 0}};
  t.indexes = {{"IDX_NOME", {"NOME"}}};
  t.userVersion = platform::makeVersion(1, 0);
  return t;
}

inline platform::TableDef groupsDef() {
  using platform::FieldType;
  platform::TableDef t;
  t.name = "GRUPPI";
  t.fields = {{"ID", FieldType::AutoInc, 0}, {"NOME", FieldType::Text, 20}};
  t.userVersion = platform::makeVersion(1, 0);
  return t;
}

// The store the engine's tests run on when they name none: the folder's files, or a
// database of the tests' server when VELARO_TEST_STORE is "server" (CTest runs the tests
// of the engine once for each).
inline bool serverStoreChosen() {
  return qgetenv("VELARO_TEST_STORE") == "server";
}

// Whether the handle takes in what another connection wrote. On the files it sees it at
// once; on a server the other session's notifications arrive a moment after its commit,
// and are waited for (at most 5 s).
inline bool takesInOtherWrites(platform::TableHandle& t) {
  if (!serverStoreChosen()) return t.refreshIfChangedElsewhere();
  return QTest::qWaitFor([&] { return t.refreshIfChangedElsewhere(); }, 5000);
}

// Waits (at most 5 s) until the connection has heard of another connection's write to
// the table since its data version was `seen`, without telling any handle; the files hear
// of it at the commit.
inline bool heardOfOtherWrites(platform::Database& db, const QString& table, qint64 seen) {
  return QTest::qWaitFor([&] { return db.dataVersion(table) != seen; }, 5000);
}

// VOCI gets `rows` rows: GRUPPO i % 3, NOME "N" and rows - i in five digits. In the
// folder's files, or in the database at `serverUrl` when one is given (a fresh one of the
// tests' server when serverStoreChosen()).
struct Store {
  TestFolder folder{false};
  std::unique_ptr<ServerDatabase> scratch;
  platform::Database db;
  explicit Store(int rows = 0, const QString& serverUrl = {}) {
    db.setDirectory(folder.dataPath());
    if (serverUrl.isEmpty() && serverStoreChosen()) {
      const TestServer server = testServer();
      if (server.url.isEmpty()) throw std::runtime_error(server.skipReason.toStdString());
      scratch = std::make_unique<ServerDatabase>(server.url);
      db.setServer(scratch->url());
    } else {
      db.setServer(serverUrl);
    }
    db.setSchema({itemsDef(), groupsDef()});
    db.connect();
    db.createTable("VOCI");
    db.createTable("gruppi.dat");
    db.startTransaction();
    for (int i = 0; i < rows; ++i)
      db.exec(QString("INSERT INTO VOCI (GRUPPO, NOME) VALUES (%1, 'N%2')")
                  .arg(i % 3)
                  .arg(rows - i, 5, 10, QChar('0')));
    db.commit();
  }
};

}  // namespace testing
