// The engine over either store: every case runs on the folder's files and on a database of
// the tests' PostgreSQL server, with the same SQL texts, and must see the same results.

#include <QTest>
#include <memory>

#include "ServerDatabase.h"
#include "SmallArchive.h"
#include "TestMain.h"
#include "platform/EngineError.h"
#include "platform/Query.h"
#include "platform/Statement.h"
#include "platform/TableHandle.h"
#include "platform/Transaction.h"

using platform::ColumnType;
using platform::EngineError;
using platform::Statement;

namespace {
// The archive of the row's store; skips the case when the server store has no server.
struct EitherStore {
  // The server database made for this case, null on the file store. Members are destroyed in
  // reverse order, so `store` and its connection go before this database does.
  std::unique_ptr<testing::ServerDatabase> scratch;
  // Set by EITHER_STORE on either branch, with the case's row count and, on the server, the
  // scratch database's url.
  std::unique_ptr<testing::Store> store;
  // Dereferences `store`, so it is only usable once EITHER_STORE has filled it.
  platform::Database& db() { return store->db; }
};

// Reads the first column of the first row. It gives -1 when the statement yields no row, so an
// empty result is never mistaken for a count of zero.
int count(platform::Database& db, const QString& sql) {
  Statement st = db.prepare(sql);
  return st.step() ? int(st.columnInt(0)) : -1;
}

// Collects the first column of every row, in the order the statement returns them.
QList<qint64> ids(platform::Database& db, const QString& sql) {
  Statement st = db.prepare(sql);
  QList<qint64> out;
  while (st.step()) out << st.columnInt(0);
  return out;
}
}  // namespace

// The store of each case: a QTest data column.
#define EITHER_STORE(var, rows)                                             \
  QFETCH_GLOBAL(QString, store);                                            \
  EitherStore var;                                                          \
  if (store == QLatin1String("server")) {                                   \
    VELARO_REQUIRE_SERVER(server);                                          \
    var.scratch = std::make_unique<testing::ServerDatabase>(server.url);    \
    var.store = std::make_unique<testing::Store>(rows, var.scratch->url()); \
  } else {                                                                  \
    var.store = std::make_unique<testing::Store>(rows);                     \
  }

class EngineStoresTest : public QObject {
  Q_OBJECT

 private slots:
  // A global data column: QTest runs every test function once per row, and EITHER_STORE reads the
  // row's name with QFETCH_GLOBAL.
  void initTestCase_data() {
    QTest::addColumn<QString>("store");
    QTest::newRow("file") << QStringLiteral("file");
    QTest::newRow("server") << QStringLiteral("server");
  }

  void valuesTravelAndComeBackTyped() {
    EITHER_STORE(s, 0);
    // The second text would end the statement and drop the table if pasted into the SQL. Bound as
    // a value, it is stored as typed, and the final count of 3 shows the table still stands.
    const QString texts[] = {QStringLiteral("Città è"), QStringLiteral("x'); DROP TABLE VOCI; --"),
                             QString("")};
    Statement ins = s.db().prepare("INSERT INTO VOCI (GRUPPO, NOME, DATA) VALUES (:g, :n, :d)");
    for (const QString& text : texts) {
      ins.bind("g", 7);
      // A name is accepted with or without its leading colon.
      ins.bind(":n", text);
      ins.bind("d", QDate(2024, 2, 29));
      QCOMPARE(ins.exec(), 1);
      // Clears the executed statement so the same prepared text takes new bindings on the next
      // pass.
      ins.reset();
    }
    Statement st = s.db().prepare("SELECT ID, NOME, DATA, GRUPPO * 1.5, NULL, CODICE FROM VOCI ORDER BY ID");
    QCOMPARE(st.columnCount(), 6);
    // Compared upper-cased, so a store that reports the name in lower case still matches.
    QCOMPARE(st.columnName(1).toUpper(), QStringLiteral("NOME"));
    for (const QString& text : texts) {
      QVERIFY(st.step());
      QCOMPARE(st.columnType(0), ColumnType::Integer);
      QCOMPARE(st.columnText(1), text);
      QCOMPARE(st.columnType(1), ColumnType::Text);
      // A date bound as a QDate comes back as ISO text, not as a QDate.
      QCOMPARE(st.column(2), QVariant(QStringLiteral("2024-02-29")));
      QCOMPARE(st.columnType(3), ColumnType::Float);
      // GRUPPO is 7 for every row, so 7 * 1.5 gives 10.5, typed Float.
      QCOMPARE(st.column(3).toDouble(), 10.5);
      QVERIFY(st.columnIsNull(4));
      QCOMPARE(st.columnType(4), ColumnType::Null);
      // A text field left out holds the empty text, not NULL.
      QCOMPARE(st.columnType(5), ColumnType::Text);
      QVERIFY(!st.columnUtf8(5).isNull() && st.columnUtf8(5).isEmpty());
    }
    // After the three inserted rows the statement reports no more.
    QVERIFY(!st.step());
    QCOMPARE(count(s.db(), "SELECT count(*) FROM VOCI"), 3);
  }

  void parametersOfEveryForm() {
    EITHER_STORE(s, 9);
    // A name used twice, numbered and plain question marks, IS between a field and a value.
    Statement named = s.db().prepare("SELECT count(*) FROM VOCI WHERE GRUPPO = :g OR GRUPPO + 1 = :g");
    // One bind serves both uses of `:g`. With 1, the count takes rows whose GRUPPO is 1 and rows
    // whose GRUPPO is 0, which gives 6 here.
    named.bind("g", 1);
    QVERIFY(named.step());
    QCOMPARE(named.columnInt(0), 6);
    Statement numbered = s.db().prepare("SELECT count(*) FROM VOCI WHERE GRUPPO = ?2 AND NOME <> ?1");
    // Numbered parameters are bound by their number, not by the order in which they appear: ?1 is
    // the name, bound first, though it appears second.
    numbered.bind(1, QStringLiteral("N00001"));
    numbered.bind(2, 0);
    QVERIFY(numbered.step());
    QCOMPARE(numbered.columnInt(0), 3);
    Statement plain = s.db().prepare("SELECT count(*) FROM VOCI WHERE GRUPPO = ? AND ID > ?");
    // Plain question marks are numbered from 1, left to right.
    plain.bindInt(1, 2);
    plain.bindInt(2, 3);
    QVERIFY(plain.step());
    QCOMPARE(plain.columnInt(0), 2);
    Statement is = s.db().prepare("SELECT count(*) FROM VOCI WHERE DATA IS :d");
    // An empty QVariant binds NULL. `IS` matches it, so all 9 rows, none with a date, are counted.
    is.bind("d", QVariant());
    QVERIFY(is.step());
    QCOMPARE(is.columnInt(0), 9);
    // hasParameter takes the name without its colon.
    QVERIFY(s.db().prepare("SELECT 1 FROM VOCI WHERE ID = :id").hasParameter("id"));
    QVERIFY(!s.db().prepare("SELECT 1 FROM VOCI WHERE ID = :id").hasParameter("nome"));
    // A misspelt name is an error, never a NULL quietly bound.
    Statement misspelt = s.db().prepare("SELECT 1 FROM VOCI WHERE ID = :id");
    QVERIFY_THROWS_EXCEPTION(EngineError, misspelt.bind("idd", 1));
  }

  void rowidAndTheTablesOwnSchema() {
    EITHER_STORE(s, 5);
    QCOMPARE(ids(s.db(), "SELECT rowid FROM VOCI WHERE rowid > 2 ORDER BY rowid"), (QList<qint64>{3, 4, 5}));
    // The table is also reached by the quoted two-part name, and its rowid by `VOCI.rowid`.
    // Ordered by NOME the keys come back 5, 4, because in this archive the names run opposite to
    // the keys.
    QCOMPARE(ids(s.db(), "SELECT VOCI.rowid FROM \"VOCI\".\"VOCI\" ORDER BY NOME LIMIT 2"),
             (QList<qint64>{5, 4}));
    Statement del = s.db().prepare("DELETE FROM VOCI WHERE rowid = ?");
    del.bindInt(1, 4);
    // One row gone. The keys that remain show that rowid 4 was the row with ID 4.
    QCOMPARE(del.exec(), 1);
    QCOMPARE(ids(s.db(), "SELECT ID FROM VOCI ORDER BY ID"), (QList<qint64>{1, 2, 3, 5}));
  }

  void aLongReadLetsOtherStatementsRunMeanwhile() {
    EITHER_STORE(s, 300);
    Statement read = s.db().prepare("SELECT ID, NOME FROM VOCI ORDER BY ID");
    // A statement kept by the database for this text and handed back by reference. It is reset
    // before each use because the same object serves every row.
    Statement& write = s.db().cached("UPDATE VOCI SET CODICE = :c WHERE ID = :id");
    int rows = 0;
    while (read.step()) {
      const qint64 id = read.columnInt(0);
      write.reset();
      // Odd keys get "D", so 150 of the 300 rows end with it.
      write.bind("c", id % 2 ? QStringLiteral("D") : QStringLiteral("P"));
      write.bind("id", id);
      QCOMPARE(write.exec(), 1);
      // The row read is still there after the write went through.
      QCOMPARE(read.columnInt(0), id);
      // The name expected from the key: key 1 gives 300 padded to five digits with zeros,
      // "N00300", and key 300 gives "N00001".
      QCOMPARE(read.columnText(1), QStringLiteral("N%1").arg(300 - id + 1, 5, 10, QChar('0')));
      ++rows;
    }
    QCOMPARE(rows, 300);
    QCOMPARE(count(s.db(), "SELECT count(*) FROM VOCI WHERE CODICE = 'D'"), 150);
    // Stepped again after its end, a statement runs again.
    QVERIFY(read.step());
    QCOMPARE(read.columnInt(0), 1);
  }

  void failuresAreItalianErrors() {
    EITHER_STORE(s, 0);
    // The unknown column is refused when the statement is prepared, not at its first step.
    QVERIFY_THROWS_EXCEPTION(EngineError, s.db().prepare("SELECT NESSUNO FROM VOCI"));
    QVERIFY_THROWS_EXCEPTION(EngineError, s.db().exec("INSERT INTO MANCA (X) VALUES (1)"));
    // The connection goes on after a failure.
    s.db().exec("INSERT INTO VOCI (NOME) VALUES ('A')");
    QCOMPARE(count(s.db(), "SELECT count(*) FROM VOCI"), 1);
  }

  void transactionsAndSavepointsNest() {
    EITHER_STORE(s, 0);
    {
      platform::Transaction outer(s.db());
      s.db().exec("INSERT INTO VOCI (NOME) VALUES ('FUORI')");
      {
        // Opened inside `outer`, so it adds a level, as the depth of 2 shows. It is left without
        // commit, so only its own insert is undone.
        platform::Transaction inner(s.db());
        s.db().exec("INSERT INTO VOCI (NOME) VALUES ('DENTRO')");
        QCOMPARE(s.db().transactionDepth(), 2);
      }  // undone
      {
        platform::Transaction failed(s.db());
        s.db().exec("INSERT INTO VOCI (NOME) VALUES ('PRIMA')");
        QVERIFY_THROWS_EXCEPTION(EngineError, s.db().exec("INSERT INTO MANCA (X) VALUES (1)"));
      }  // undone after a failure: the outer level goes on
      {
        platform::Transaction kept(s.db());
        s.db().exec("INSERT INTO VOCI (NOME) VALUES ('TENUTA')");
        // Committing the inner level keeps its row only as long as `outer` also commits.
        kept.commit();
      }
      QVERIFY(s.db().inTransaction());
      outer.commit();
    }
    QVERIFY(!s.db().inTransaction());
    // FUORI and TENUTA remain. DENTRO and PRIMA were undone with their levels.
    QCOMPARE(count(s.db(), "SELECT count(*) FROM VOCI"), 2);
    {
      platform::Transaction dropped(s.db());
      // Without a commit, the scope's end brings the two rows back, as the next count shows.
      s.db().exec("DELETE FROM VOCI");
      QCOMPARE(count(s.db(), "SELECT count(*) FROM VOCI"), 0);
    }
    QCOMPARE(count(s.db(), "SELECT count(*) FROM VOCI"), 2);
  }

  // A statement that fails inside a transaction undoes only itself: the program catches
  // the error and goes on with the same transaction, which commits what came before and after.
  void aFailedStatementLeavesItsTransactionGoing() {
    EITHER_STORE(s, 2);
    platform::Transaction tx(s.db());
    s.db().exec("INSERT INTO VOCI (NOME) VALUES ('PRIMA')");
    // Key 1 already exists, so this insert fails inside the open transaction.
    Statement dup = s.db().prepare("INSERT INTO VOCI (ID, NOME) VALUES (:id, 'DOPPIA')");
    dup.bind("id", 1);
    QVERIFY_THROWS_EXCEPTION(EngineError, dup.exec());
    // A failed prepare, too, leaves the transaction usable.
    QVERIFY_THROWS_EXCEPTION(EngineError, s.db().prepare("SELECT NESSUNO FROM VOCI"));
    Statement update = s.db().prepare("UPDATE VOCI SET NOME = 'RINOMINATA' WHERE ID = :id");
    update.bind("id", 2);
    QCOMPARE(update.exec(), 1);
    s.db().exec("INSERT INTO VOCI (NOME) VALUES ('DOPO')");
    QVERIFY(s.db().inTransaction());
    tx.commit();
    // The 2 starting rows plus PRIMA and DOPO. RINOMINATA is row 2 renamed, not a new row.
    QCOMPARE(count(s.db(), "SELECT count(*) FROM VOCI"), 4);
    QCOMPARE(count(s.db(), "SELECT count(*) FROM VOCI WHERE NOME IN ('PRIMA', 'DOPO', 'RINOMINATA')"), 3);
    QCOMPARE(count(s.db(), "SELECT count(*) FROM VOCI WHERE NOME = 'DOPPIA'"), 0);
  }

  // Statements prepared for one use in a long transaction are forgotten by the server as
  // they go, not heaped up until its end.
  void statementsUsedOnceDoNotHeapUp() {
    EITHER_STORE(s, 0);
    platform::Transaction tx(s.db());
    for (int i = 0; i < 300; ++i) {
      // A fresh statement each pass, destroyed at the end of the pass. Its text is the same every
      // time.
      Statement st = s.db().prepare("INSERT INTO VOCI (GRUPPO, NOME) VALUES (:g, 'X')");
      st.bind("g", i);
      st.exec();
    }
    if (store == QLatin1String("server"))
      QVERIFY(count(s.db(), "SELECT count(*) FROM pg_prepared_statements") < 100);
    tx.commit();
    QCOMPARE(count(s.db(), "SELECT count(*) FROM VOCI"), 300);
  }

  // A value of another type than its column's works as SQLite takes it: digits for a text,
  // a whole number (double or text) for an integer; a LIKE pattern has no escape character.
  void valuesOfAnotherTypeThanTheirColumn() {
    EITHER_STORE(s, 0);
    Statement ins = s.db().prepare("INSERT INTO VOCI (GRUPPO, NOME, CODICE) VALUES (:g, :n, :c)");
    // Read back as integers: 4.0 gives 4, "5" gives 5, "6.0" gives 6, and true gives 1.
    const QVariantList groups{QVariant(4.0), QVariant(QStringLiteral("5")), QVariant(QStringLiteral("6.0")),
                              QVariant(true)};
    // Stored as their text: 12 becomes "12", 2.5 becomes "2.5", and 3.0 keeps its decimal as
    // "3.0". The last name holds a real backslash and percent sign.
    const QVariantList names{QVariant(12), QVariant(2.5), QVariant(3.0), QVariant(QStringLiteral("a\\b%"))};
    for (int i = 0; i < groups.size(); ++i) {
      ins.bind("g", groups[i]);
      ins.bind("n", names[i]);
      // An integer bound to the text field CODICE is read back as its digits, "0" to "3".
      ins.bind("c", i);
      QCOMPARE(ins.exec(), 1);
      ins.reset();
    }
    Statement st = s.db().prepare("SELECT GRUPPO, NOME, CODICE FROM VOCI ORDER BY ID");
    const QList<qint64> wantGroups{4, 5, 6, 1};
    const QStringList wantNames{"12", "2.5", "3.0", "a\\b%"};
    for (int i = 0; i < wantGroups.size(); ++i) {
      QVERIFY(st.step());
      QCOMPARE(st.columnType(0), ColumnType::Integer);
      QCOMPARE(st.columnInt(0), wantGroups[i]);
      QCOMPARE(st.columnText(1), wantNames[i]);
      QCOMPARE(st.columnText(2), QString::number(i));
    }
    QVERIFY(!st.step());
    Statement find = s.db().prepare("SELECT count(*) FROM VOCI WHERE GRUPPO = :g AND NOME LIKE :n");
    const struct {
      QVariant group;
      QString pattern;
      int found;
    } cases[] = {{QVariant(QStringLiteral("4")), "1%", 1},
                 {QVariant(5.0), "2._", 1},
                 {QVariant(1), "a\\%", 1},
                 {QVariant(1), "a\\b\\%", 0},
                 {QVariant(6), "3.0", 1}};
    for (const auto& c : cases) {
      find.bind("g", c.group);
      find.bind("n", c.pattern);
      QVERIFY(find.step());
      QCOMPARE(find.columnInt(0), c.found);
      find.reset();
    }
  }

  // Texts sort by their bytes and upper() changes only A-Z on both stores, also on a
  // server whose databases sort by an Italian locale.
  void textsSortAndChangeCaseAsInTheFiles() {
    QFETCH_GLOBAL(QString, store);
    EitherStore s;
    if (store == QLatin1String("server")) {
      VELARO_REQUIRE_SERVER(server);
      // The second argument makes the scratch database sort by an Italian locale, the case the
      // byte order must hold against.
      s.scratch = std::make_unique<testing::ServerDatabase>(server.url, QStringLiteral("it"));
      s.store = std::make_unique<testing::Store>(0, s.scratch->url());
    } else {
      s.store = std::make_unique<testing::Store>(0);
    }
    for (const char* name : {"b", "Z", "à", "a", "B", "é"})
      s.db().exec(QStringLiteral("INSERT INTO VOCI (NOME) VALUES ('%1')").arg(QString::fromUtf8(name)));
    // By bytes, 'Z' and every lower-case or accented name sort after 'Y', while 'B' does not. This
    // leaves five names.
    Statement st = s.db().prepare("SELECT NOME, upper(NOME) FROM VOCI WHERE NOME > 'Y' ORDER BY NOME");
    QStringList names, upper;
    while (st.step()) {
      names << st.columnText(0);
      upper << st.columnText(1);
    }
    // à and é come last because their UTF-8 bytes begin above every ASCII letter. In a locale
    // order they would sit beside a and e.
    QCOMPARE(names, (QStringList{"Z", "a", "b", "à", "é"}));
    // upper() turns only a and b into capitals. à and é come back unchanged.
    QCOMPARE(upper, (QStringList{"Z", "A", "B", "à", "é"}));
  }

  void lastInsertIdIsTheNewKey() {
    EITHER_STORE(s, 3);
    s.db().exec("INSERT INTO GRUPPI (NOME) VALUES ('G')");
    // GRUPPI starts empty, so its first key is 1. VOCI, with 3 rows, gives 4 next, also inside a
    // transaction.
    QCOMPARE(s.db().lastInsertId(), 1);
    platform::Transaction tx(s.db());
    s.db().exec("INSERT INTO VOCI (NOME) VALUES ('NUOVA')");
    QCOMPARE(s.db().lastInsertId(), 4);
    tx.commit();
  }

  void theTablesAreMadeFromTheirStructures() {
    EITHER_STORE(s, 0);
    s.db().openTable("VOCI");
    // The table name is accepted in lower case.
    s.db().openTable("gruppi");
    QVERIFY(s.db().fileExists("VOCI"));
    // Creating a table that already exists is an error.
    QVERIFY_THROWS_EXCEPTION(EngineError, s.db().createTable("VOCI"));
    platform::Query q(s.db());
    q.setSql("SELECT ID, GRUPPO, NOME, CODICE, DATA, NOME || 'x' FROM VOCI");
    q.open();
    QCOMPARE(q.declaredType(0), QStringLiteral("INTEGER"));
    QCOMPARE(q.declaredType(1), QStringLiteral("INT"));
    QCOMPARE(q.declaredType(2), QStringLiteral("VARCHAR(10)"));
    QCOMPARE(q.declaredType(4), QStringLiteral("DATE"));
    // A computed column has no declared type, so the empty QString comes back.
    QCOMPARE(q.declaredType(5), QString());
    // An empty date stays empty: dates are text in both stores.
    s.db().exec("INSERT INTO VOCI (NOME, DATA) VALUES ('A', ''), ('B', '2025-12-31'), ('C', NULL)");
    // Keys 1 to 3 in the empty table. '' equals '', '2025-12-31' sorts after '2025' as text, and
    // NULL matches neither condition.
    QCOMPARE(ids(s.db(), "SELECT ID FROM VOCI WHERE DATA = '' OR DATA > '2025' ORDER BY ID"),
             (QList<qint64>{1, 2}));
  }

  void anUpgradeKeepsRowsAndKeys() {
    EITHER_STORE(s, 4);
    s.db().exec("DELETE FROM VOCI WHERE ID = 4");
    platform::TableDef newer = testing::itemsDef();
    newer.fields.append({"NOTE", platform::FieldType::Text, 30});
    newer.userVersion = platform::makeVersion(1, 1);
    s.db().restructure("VOCI", newer);
    // The three rows left after the delete are copied with the new NOTE field set to the empty
    // text.
    QCOMPARE(ids(s.db(), "SELECT ID FROM VOCI WHERE NOTE = '' ORDER BY ID"), (QList<qint64>{1, 2, 3}));
    s.db().exec("INSERT INTO VOCI (NOME, NOTE) VALUES ('NUOVA', 'n')");
    // AUTOINCREMENT on the files never gives a key again; the server's counter goes on
    // after the highest copied.
    const qint64 key = s.db().lastInsertId();
    // Either store passes: the files, never reusing key 4, give at least 5, and the server, going
    // on from the highest key copied (3), gives 4.
    QVERIFY2(key >= 4, qPrintable(QString::number(key)));
    QCOMPARE(count(s.db(), "SELECT count(*) FROM VOCI WHERE NOTE = 'n'"), 1);
  }

  void theWatchersHearEveryWriteOfTheConnection() {
    EITHER_STORE(s, 3);
    QStringList heard;
    int resets = 0;
    // The watched name is the table's file name. The first callback hears each row change with its
    // key, and the second hears when the rows must be read again.
    const int id = s.db().watch(
        "voci.dat",
        [&](platform::Database::Change change, qint64 key) {
          heard << QStringLiteral("%1:%2").arg(int(change)).arg(key);
        },
        [&] { ++resets; });
    s.db().exec("INSERT INTO VOCI (NOME) VALUES ('A'), ('B')");
    Statement upd = s.db().prepare("UPDATE VOCI SET CODICE = 'X' WHERE ID <= :n");
    upd.bind("n", 2);
    QCOMPARE(upd.exec(), 2);
    s.db().exec("DELETE FROM VOCI WHERE rowid = 5");
    s.db().exec("INSERT INTO GRUPPI (NOME) VALUES ('altra tabella')");
    heard.sort();
    // Change values as the strings show: inserts of keys 4 and 5, updates of 1 and 2, the delete
    // of 5. The GRUPPI insert is not heard. Sorted first so the order of the calls does not
    // matter.
    QCOMPARE(heard, (QStringList{"0:4", "0:5", "1:1", "1:2", "2:5"}));
    QCOMPARE(resets, 0);
    {
      platform::Transaction undone(s.db());
      s.db().exec("DELETE FROM VOCI");
    }
    // Undoing the delete calls the reset callback, since the changes reported for the rows no
    // longer hold.
    QVERIFY(resets > 0);
    // A transaction that only read leaves the handles as they are.
    const int before = resets;
    {
      platform::Transaction read(s.db());
      // 3 rows, plus the 2 inserted, minus the 1 deleted, gives 4.
      QCOMPARE(count(s.db(), "SELECT count(*) FROM VOCI"), 4);
    }
    QCOMPARE(resets, before);
    // Removes the callbacks before `heard` and `resets` go out of scope.
    s.db().unwatch(id);
  }

  // Another connection's writes change the table's data version, seen by this connection
  // (on a server a moment after the other's commit: waited for); its own writes and writes
  // to another table do not. An upgrade keeps it so.
  void otherConnectionsWritesChangeTheDataVersion() {
    EITHER_STORE(s, 3);
    platform::Database other;
    other.setDirectory(s.store->folder.dataPath());
    other.setServer(s.db().server());
    other.setSchema({testing::itemsDef(), testing::groupsDef()});
    other.connect();
    other.openTable("VOCI");
    s.db().openTable("VOCI");
    s.db().openTable("GRUPPI");
    auto changes = [&](const QString& table, qint64 from) {
      return testing::heardOfOtherWrites(s.db(), table, from);
    };
    qint64 seen = s.db().dataVersion("VOCI");
    s.db().exec("UPDATE VOCI SET CODICE = 'M' WHERE ID = 1");
    s.db().exec("INSERT INTO VOCI (NOME) VALUES ('MIA')");
    // This connection's own writes leave the version it reads unchanged.
    QCOMPARE(s.db().dataVersion("VOCI"), seen);
    for (const char* sql : {"INSERT INTO VOCI (NOME) VALUES ('ALTRA')",
                            "UPDATE VOCI SET CODICE = 'A' WHERE ID = 2", "DELETE FROM VOCI WHERE ID = 3"}) {
      other.exec(sql);
      QVERIFY2(changes("VOCI", seen), sql);
      // Taken again after each write, so every statement must change the version by itself.
      seen = s.db().dataVersion("VOCI");
    }
    const qint64 groups = s.db().dataVersion("GRUPPI");
    other.exec("INSERT INTO GRUPPI (NOME) VALUES ('G')");
    QVERIFY(changes("GRUPPI", groups));
    // The GRUPPI insert changed only GRUPPI's version. VOCI's is as last taken.
    QCOMPARE(s.db().dataVersion("VOCI"), seen);
    // The structure changed by the other connection: its writes are still seen.
    platform::TableDef newer = testing::itemsDef();
    newer.fields.append({"NOTE", platform::FieldType::Text, 30});
    newer.userVersion = platform::makeVersion(1, 1);
    other.restructure("VOCI", newer);
    QVERIFY(changes("VOCI", seen));
    seen = s.db().dataVersion("VOCI");
    other.exec("UPDATE VOCI SET NOTE = 'n' WHERE ID = 1");
    QVERIFY(changes("VOCI", seen));
  }

  void aHandleEditsItsTable() {
    EITHER_STORE(s, 5);
    platform::TableHandle t(s.db(), "VOCI");
    t.setIndexName("IDX_NOME");
    t.open();
    QVERIFY(t.first());
    // Ordered by IDX_NOME, the first row is the highest key, the one named N00001.
    QCOMPARE(t.text("NOME"), QStringLiteral("N00001"));
    t.append();
    t.setValue("NOME", QStringLiteral("N00000"));
    t.setValue("DATA", QDate(2025, 1, 31));
    QVERIFY(t.post());
    // The new row takes key 6, and its name N00000 puts it first by name.
    QCOMPARE(t.lastInsertId(), 6);
    QVERIFY(t.first());
    QCOMPARE(t.integer("ID"), 6);
    QCOMPARE(t.date("DATA"), QDate(2025, 1, 31));
    QVERIFY(t.locate({"NOME"}, {QStringLiteral("N00003")}));
    t.edit();
    t.setValue("NOME", QStringLiteral("N99999"));
    QVERIFY(t.post());
    QVERIFY(t.last());
    // Renamed N99999, row 3 moves to the end of the name order.
    QCOMPARE(t.integer("ID"), 3);
    t.remove();
    // 5 starting rows plus 1 appended, minus row 3, gives 5.
    QCOMPARE(t.recordCount(), 5);
    QCOMPARE(count(s.db(), "SELECT count(*) FROM VOCI"), 5);
    // A write by SQL reaches the open handle.
    s.db().exec("DELETE FROM VOCI WHERE NOME = 'N00000'");
    // Deleting N00000 (key 6) by SQL leaves 4 rows, and N00001 is first again.
    QCOMPARE(t.recordCount(), 4);
    QVERIFY(t.first());
    QCOMPARE(t.text("NOME"), QStringLiteral("N00001"));
  }

  void aKeptQueryReadsEveryRow() {
    EITHER_STORE(s, 50);
    platform::Query q(s.db());
    q.setKeepRows(true);
    // setKeepRows(true) is set before open.
    q.setSql("SELECT ID, NOME, GRUPPO FROM VOCI WHERE GRUPPO = :g ORDER BY NOME");
    q.bind("g", 2);
    q.open();
    // 16 of the 50 rows are in group 2.
    QCOMPARE(q.recordCount(), 16);
    QVERIFY(q.last());
    // By name, the last row of the group is the one with the smallest key there, whose name is
    // N00048.
    QCOMPARE(q.value("NOME").toString(), QStringLiteral("N00048"));
    // Read by position, GRUPPO comes back as a qint64.
    QCOMPARE(q.value(2), QVariant(qint64(2)));
  }
};

VELARO_TEST(EngineStoresTest)
#include "EngineStoresTest.moc"
