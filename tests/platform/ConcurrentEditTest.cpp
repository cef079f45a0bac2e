// Two connections on one archive (as two processes would have): an edit never overwrites
// what the other wrote, nor brings back a row the other deleted; a handle takes in the
// other's writes when asked. And after SQLite undoes a statement or a transaction by
// itself (here a disk that fills up), every handle shows the table as it is.

#include <sqlite3.h>

#include <QTest>
#include <atomic>

#include "SmallArchive.h"
#include "TestMain.h"
#include "platform/EngineError.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "platform/TableHandle.h"
#include "platform/Transaction.h"

using namespace testing;
using platform::TableHandle;

namespace {
QList<qint64> keysOf(TableHandle& t) {
  QList<qint64> out;
  for (bool more = t.first(); more; more = t.next()) out << t.bookmark();
  return out;
}

// The keys of VOCI in the order of the key, or of IDX_NOME.
QList<qint64> tableKeys(platform::Database& db, bool byName = false) {
  QList<qint64> out;
  platform::Statement st =
      db.prepare(QString("SELECT ID FROM VOCI.VOCI ORDER BY %1rowid").arg(byName ? "NOME, " : ""));
  while (st.step()) out << st.columnInt(0);
  return out;
}

QString stored(platform::Database& db, qint64 id, const QString& field) {
  platform::Statement st = db.prepare(QString("SELECT %1 FROM VOCI.VOCI WHERE ID = %2").arg(field).arg(id));
  return st.step() ? st.columnText(0) : QStringLiteral("<assente>");
}

// A second connection on the archive of `store`.
struct Other {
  platform::Database db;
  TableHandle t{db, "VOCI"};
  explicit Other(Store& store) {
    db.setDirectory(store.folder.dataPath());
    db.setServer(store.db.server());
    db.setSchema({itemsDef(), groupsDef()});
    db.connect();
    t.open();
  }
};

// The system's file layer with a disk that fills up: once `writesLeft` writes have been
// made (none: at once), every write fails as on a full disk; -1: never.
struct FullDisk {
  static inline sqlite3_vfs* real = nullptr;
  static inline std::atomic<int> writesLeft{-1};
  static inline sqlite3_vfs vfs{};
  static inline sqlite3_io_methods methods{};
  struct File {
    sqlite3_file base;
    sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static sqlite3_file* in(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner(); }

  FullDisk() {
    real = sqlite3_vfs_find(nullptr);
    vfs = *real;
    vfs.zName = "velaro-disco-pieno";
    vfs.szOsFile = int(sizeof(File)) + real->szOsFile;
    vfs.xOpen = [](sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
      auto* file = reinterpret_cast<File*>(f);
      const int rc = real->xOpen(real, name, file->inner(), flags, outFlags);
      file->base.pMethods = rc == SQLITE_OK && file->inner()->pMethods ? &methods : nullptr;
      return rc;
    };
    methods.iVersion = 1;
    methods.xClose = [](sqlite3_file* f) { return in(f)->pMethods->xClose(in(f)); };
    methods.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
      return in(f)->pMethods->xRead(in(f), b, n, o);
    };
    methods.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      if (writesLeft == 0) return SQLITE_FULL;
      if (writesLeft > 0) --writesLeft;
      return in(f)->pMethods->xWrite(in(f), b, n, o);
    };
    methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return in(f)->pMethods->xTruncate(in(f), s); };
    methods.xSync = [](sqlite3_file* f, int fl) { return in(f)->pMethods->xSync(in(f), fl); };
    methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) {
      return in(f)->pMethods->xFileSize(in(f), s);
    };
    methods.xLock = [](sqlite3_file* f, int l) { return in(f)->pMethods->xLock(in(f), l); };
    methods.xUnlock = [](sqlite3_file* f, int l) { return in(f)->pMethods->xUnlock(in(f), l); };
    methods.xCheckReservedLock = [](sqlite3_file* f, int* r) {
      return in(f)->pMethods->xCheckReservedLock(in(f), r);
    };
    methods.xFileControl = [](sqlite3_file* f, int op, void* a) {
      return in(f)->pMethods->xFileControl(in(f), op, a);
    };
    methods.xSectorSize = [](sqlite3_file* f) { return in(f)->pMethods->xSectorSize(in(f)); };
    methods.xDeviceCharacteristics = [](sqlite3_file* f) {
      return in(f)->pMethods->xDeviceCharacteristics(in(f));
    };
    sqlite3_vfs_register(&vfs, 1);
  }
  ~FullDisk() {
    writesLeft = -1;
    sqlite3_vfs_unregister(&vfs);
    sqlite3_vfs_register(real, 1);
  }
};
}  // namespace

class ConcurrentEditTest : public QObject {
  Q_OBJECT
 private slots:
  // Row 2 is edited here (CODICE) while the other connection changes its NOME or deletes
  // it; the post here must not write, and what the other wrote stays.
  void editMeetsOtherWrite_data() {
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<int>("answer");  // 0: no operator, else the button chosen
    QTest::addColumn<QString>("nomeAfter");
    QTest::addColumn<QString>("codiceAfter");
    QTest::newRow("changed, no operator") << false << 0 << "ALTRO"
                                          << "";
    QTest::newRow("changed, read again") << false << int(platform::Yes) << "ALTRO"
                                         << "";
    QTest::newRow("changed, values kept") << false << int(platform::No) << "ALTRO"
                                          << "X";
    QTest::newRow("deleted, no operator") << true << 0 << "<assente>"
                                          << "<assente>";
    QTest::newRow("deleted, operator told") << true << int(platform::Yes) << "<assente>"
                                            << "<assente>";
  }
  void editMeetsOtherWrite() {
    QFETCH(bool, deleted);
    QFETCH(int, answer);
    QFETCH(QString, nomeAfter);
    QFETCH(QString, codiceAfter);
    Store store(5);
    Other other(store);
    TableHandle mine(store.db, "VOCI");
    platform::ScriptedOperator op;
    if (answer) mine.setOperator(&op);
    mine.open();
    QVERIFY(mine.locate({"ID"}, {2}));
    mine.edit();
    mine.setValue("CODICE", "X");

    QVERIFY(other.t.locate({"ID"}, {2}));
    if (deleted) {
      other.t.remove();
    } else {
      other.t.edit();
      other.t.setValue("NOME", "ALTRO");
      QVERIFY(other.t.post());
    }

    if (!answer) {
      QVERIFY_THROWS_EXCEPTION(platform::EngineError, mine.post());
      mine.cancel();
    } else {
      if (!deleted) op.answer(platform::Button(answer));
      QVERIFY(!mine.post());
      const QList<platform::Prompt> told = op.log();
      QCOMPARE(told.size(), 1);
      QVERIFY(
          told[0].text.contains(deleted ? "eliminata da un altro utente" : "modificata da un altro utente"));
      if (answer == platform::No) {
        // The values typed stay, over the row as it is now; saved again, both changes stand.
        QCOMPARE(mine.state(), TableHandle::State::Edit);
        QCOMPARE(mine.text("NOME"), QString("ALTRO"));
        QVERIFY(mine.post());
      } else {
        QCOMPARE(mine.state(), TableHandle::State::Browse);
      }
    }
    QCOMPARE(stored(store.db, 2, "NOME"), nomeAfter);
    QCOMPARE(stored(store.db, 2, "CODICE"), codiceAfter);
    // The handle shows the table as it is: a row deleted elsewhere is gone from it.
    QCOMPARE(keysOf(mine), tableKeys(store.db));
    QCOMPARE(mine.recordCount(), deleted ? 4 : 5);
  }

  // An edit begun on a row the other connection has deleted is refused at once.
  void editOfRowDeletedElsewhere() {
    Store store(3);
    Other other(store);
    TableHandle mine(store.db, "VOCI");
    mine.open();
    QVERIFY(mine.locate({"ID"}, {1}));
    QVERIFY(other.t.locate({"ID"}, {1}));
    other.t.remove();
    mine.refresh();  // as if shown before the delete: put it back in view
    QVERIFY(!mine.locate({"ID"}, {1}));
    QVERIFY(mine.locate({"ID"}, {2}));
    other.t.locate({"ID"}, {2});
    other.t.remove();
    // Not taken in yet by `mine`: the edit looks at the table and refuses.
    try {
      mine.edit();
      QFAIL("edit of a deleted row accepted");
    } catch (const platform::EngineError& e) {
      QVERIFY(e.message().contains("eliminata"));
    }
    QCOMPARE(mine.state(), TableHandle::State::Browse);
    QCOMPARE(keysOf(mine), tableKeys(store.db));
  }

  // Only the fields changed are written: an edit that sets every field to the value read
  // writes nothing, and one that changes a field leaves the others as the table has them.
  void onlyChangedFieldsWritten() {
    Store store(3);
    Other other(store);
    TableHandle mine(store.db, "VOCI");
    mine.open();
    QVERIFY(mine.locate({"ID"}, {3}));
    mine.edit();
    for (const char* f : {"GRUPPO", "NOME", "CODICE", "DATA"}) mine.setValue(f, mine.value(f));
    // The row's stamp: the files' data version, or the server's transaction that wrote it.
    auto stamp = [&] {
      return serverStoreChosen() ? stored(store.db, 3, "CAST(xmin AS text)")
                                 : QString::number(other.db.dataVersion("VOCI"));
    };
    const QString seen = stamp();
    QVERIFY(mine.post());
    QCOMPARE(stamp(), seen);
  }

  // Writes of the other connection show when the handle is told to look (the window
  // became active) and before a write of its own.
  void otherWritesTakenIn() {
    Store store(3);
    Other other(store);
    TableHandle mine(store.db, "VOCI");
    mine.open();
    QVERIFY(!mine.refreshIfChangedElsewhere());
    other.db.exec("INSERT INTO VOCI (GRUPPO, NOME) VALUES (1, 'NUOVA')");
    QCOMPARE(mine.recordCount(), 3);
    QVERIFY(takesInOtherWrites(mine));
    QCOMPARE(mine.recordCount(), 4);
    const qint64 seen = store.db.dataVersion("VOCI");
    other.db.exec("DELETE FROM VOCI WHERE NOME = 'NUOVA'");
    QVERIFY(heardOfOtherWrites(store.db, "VOCI", seen));
    mine.append();
    mine.setValue("NOME", "MIA");
    QVERIFY(mine.post());
    QCOMPARE(keysOf(mine), tableKeys(store.db));
  }

  // SQLite undoes work by itself: the handles show the table as it is after it.
  // The disk fills up at once, or after a few pages of the statement were written (its
  // rows already reported to the handles).
  void handlesTrueAfterForcedRollback_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("writes");
    for (int writes : {0, 10}) {
      const QByteArray when = writes ? " after a few pages" : " at once";
      QTest::newRow("delete undone" + when) << "delete" << writes;
      QTest::newRow("update undone" + when) << "update" << writes;
      QTest::newRow("insert undone" + when) << "insert" << writes;
      QTest::newRow("transaction undone at commit" + when) << "transaction" << writes;
    }
  }
  void handlesTrueAfterForcedRollback() {
    QFETCH(QString, what);
    QFETCH(int, writes);
    // On a server the statement fails at its last row instead (ID 600, GRUPPO 2), its rows
    // before it already reported; the transaction at its last statement.
    const bool server = serverStoreChosen();
    if (server && writes > 0) QSKIP("sul server il disco che si riempie è del server: basta un caso");
    FullDisk disk;
    Store store(600);
    TableHandle t(store.db, "VOCI");
    t.setIndexName("IDX_NOME");
    t.open();
    TableHandle group(store.db, "VOCI");
    group.setFilter("GRUPPO = :g", {{"g", 1}});
    group.setFiltered(true);
    group.open();
    const QList<qint64> before = tableKeys(store.db, true);
    bool failed = false;
    try {
      if (what == "transaction") {
        platform::Transaction tx(store.db);
        store.db.exec("INSERT INTO VOCI (GRUPPO, NOME) VALUES (1, 'A0')");
        store.db.exec("DELETE FROM VOCI WHERE GRUPPO = 2");
        QCOMPARE(t.recordCount(), 600 + 1 - 200);
        if (server) store.db.exec("SELECT 1 / 0");
        FullDisk::writesLeft = writes;
        tx.commit();
      } else if (server) {
        store.db.exec(
            what == "delete" ? "DELETE FROM VOCI WHERE GRUPPO = 1 OR 1 / (600 - ID) = 0"
            : what == "update"
                ? "UPDATE VOCI SET NOME = 'Z' || NOME, GRUPPO = 1 / (600 - ID) + 1"
                : "INSERT INTO VOCI (GRUPPO, NOME) SELECT 1 / (600 - ID) + 1, 'B' || NOME FROM VOCI");
      } else {
        FullDisk::writesLeft = writes;
        store.db.exec(what == "delete"   ? "DELETE FROM VOCI WHERE GRUPPO = 1"
                      : what == "update" ? "UPDATE VOCI SET NOME = 'Z' || NOME, GRUPPO = 1"
                                         : "INSERT INTO VOCI (GRUPPO, NOME) SELECT 1, 'B' || NOME FROM VOCI");
      }
    } catch (const platform::EngineError&) {
      failed = true;
    }
    FullDisk::writesLeft = -1;
    QVERIFY(failed);
    QCOMPARE(tableKeys(store.db, true), before);
    QCOMPARE(keysOf(t), before);
    QList<qint64> inGroup;
    platform::Statement st = store.db.prepare("SELECT ID FROM VOCI.VOCI WHERE GRUPPO = 1 ORDER BY ID");
    while (st.step()) inGroup << st.columnInt(0);
    QCOMPARE(keysOf(group), inGroup);
    for (bool more = t.first(); more; more = t.next())
      QCOMPARE(t.text("NOME"), stored(store.db, t.integer("ID"), "NOME"));
  }

  // An update that changes a row's key moves the row in every handle; it never shows twice.
  void keyChangeMovesTheRow() {
    Store store(5);
    TableHandle t(store.db, "VOCI");
    t.open();
    TableHandle byName(store.db, "VOCI");
    byName.setIndexName("IDX_NOME");
    byName.open();
    QCOMPARE(t.recordCount(), 5);
    store.db.exec("UPDATE VOCI SET ID = 100 WHERE ID = 2");
    QCOMPARE(keysOf(t), QList<qint64>({1, 3, 4, 5, 100}));
    QCOMPARE(keysOf(byName), tableKeys(store.db, true));
  }
};

VELARO_TEST(ConcurrentEditTest)

// The same with the keys read a block of two positions at a time, whatever the table's size.
class ConcurrentEditBlocksTest : public ConcurrentEditTest {
  Q_OBJECT
 private slots:
  void initTestCase() { platform::TableHandle::setKeyReading(2, 0); }
  void cleanupTestCase() { platform::TableHandle::setKeyReading(); }
};

VELARO_TEST(ConcurrentEditBlocksTest)
#include "ConcurrentEditTest.moc"
