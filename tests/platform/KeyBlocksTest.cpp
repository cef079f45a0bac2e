// A handle over a large table reads its keys a block at a time: moves, counts and searches
// work without reading them all, and writes made while only some blocks are read land where
// a handle opened afresh would show them. Blocks of four keys over sixty rows stand in for
// blocks of a thousand over a million.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "SmallArchive.h"
#include "TestMain.h"
#include "platform/Statement.h"
#include "platform/TableHandle.h"
#include "platform/TableModel.h"

using namespace testing;
using platform::TableHandle;

namespace {
constexpr int kRows = 60;

// The keys of VOCI in the order of IDX_NOME, as SQL gives them (with a condition).
QList<qint64> tableKeys(platform::Database& db, const QString& where = {}) {
  platform::Statement st = db.prepare(
      "SELECT ID FROM VOCI" + (where.isEmpty() ? QString() : " WHERE " + where) + " ORDER BY NOME, rowid");
  QList<qint64> out;
  while (st.step()) out << st.columnInt(0);
  return out;
}

QList<qint64> keysOf(TableHandle& t) {
  QList<qint64> out;
  const qint64 current = t.bookmark();
  for (bool more = t.first(); more; more = t.next()) out << t.bookmark();
  t.gotoBookmark(current);
  return out;
}

// A second connection to the same files (another program).
struct Other {
  platform::Database db;
  explicit Other(Store& store) {
    db.setDirectory(store.folder.dataPath());
    db.setServer(store.db.server());
    db.setSchema({itemsDef(), groupsDef()});
    db.connect();
  }
};
}  // namespace

class KeyBlocksTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { TableHandle::setKeyReading(4, 0); }
  void cleanup() { TableHandle::setKeyReading(); }

  // Every way of reaching a row, from a handle that has read no block yet each time.
  void movesWithoutReadingAll() {
    Store s(kRows);
    const QList<qint64> keys = tableKeys(s.db);
    auto opened = [&](const QString& filter = {}) {
      auto t = std::make_unique<TableHandle>(s.db, "VOCI");
      t->setIndexName("IDX_NOME");
      if (!filter.isEmpty()) {
        t->setFilter(filter, {{"g", 1}});
        t->setFiltered(true);
      }
      t->open();
      return t;
    };
    auto t = opened();
    QCOMPARE(t->recordCount(), kRows);
    QCOMPARE(t->bookmark(), keys.first());
    QVERIFY(t->last());
    QCOMPARE(t->recNo(), kRows - 1);
    QCOMPARE(t->bookmark(), keys.last());
    QVERIFY(!t->next());
    QVERIFY(t->eof());
    QVERIFY(t->prior());
    QCOMPARE(t->bookmark(), keys[kRows - 2]);

    t = opened();
    QVERIFY(t->moveTo(31));
    QCOMPARE(t->bookmark(), keys[31]);
    QCOMPARE(t->text("NOME"), t->valueAt(31, "NOME").toString());

    t = opened();
    QVERIFY(t->gotoBookmark(keys[45]));
    QCOMPARE(t->recNo(), 45);
    QVERIFY(!t->gotoBookmark(100000));
    QCOMPARE(t->recNo(), 45);

    t = opened();
    QVERIFY(t->locate({"NOME"}, {QString("N00023")}));
    QCOMPARE(t->recNo(), keys.indexOf(t->bookmark()));
    QCOMPARE(t->text("NOME"), QString("N00023"));

    t = opened("GRUPPO = :g");
    const QList<qint64> group = tableKeys(s.db, "GRUPPO = 1");
    QCOMPARE(t->recordCount(), group.size());
    QVERIFY(t->gotoBookmark(group[13]));
    QCOMPARE(t->recNo(), 13);
    QVERIFY(!t->gotoBookmark(keys[0] == group[0] ? keys[1] : keys[0]));  // not in the filter
    QCOMPARE(keysOf(*t), group);
  }

  // A write of each kind while the first and the last blocks are read and the middle is
  // not: the handle, its grid and its current row follow.
  void writesWhileReadInPart_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("elsewhere");  // by another connection, seen on looking
    // Names: ID 1 is N00060 (the last row), ID 60 is N00001 (the first); ID 30 is N00031,
    // in the middle, never read before the write.
    QTest::newRow("insert among rows read")
        << "INSERT INTO VOCI (GRUPPO, NOME) VALUES (1, 'N00001A')" << false;
    QTest::newRow("insert where nothing is read")
        << "INSERT INTO VOCI (GRUPPO, NOME) VALUES (1, 'N00030A')" << false;
    QTest::newRow("insert at the end") << "INSERT INTO VOCI (GRUPPO, NOME) VALUES (1, 'Z')" << false;
    QTest::newRow("delete of a row read") << "DELETE FROM VOCI WHERE ID = 59" << false;
    QTest::newRow("delete of a row not read") << "DELETE FROM VOCI WHERE ID = 30" << false;
    QTest::newRow("update moving a row read to the middle")
        << "UPDATE VOCI SET NOME = 'N00030B' WHERE ID = 2" << false;
    QTest::newRow("update moving a row not read to the start")
        << "UPDATE VOCI SET NOME = 'A' WHERE ID = 30" << false;
    QTest::newRow("update in place of a row not read") << "UPDATE VOCI SET GRUPPO = 2 WHERE ID = 30" << false;
    // Keys are rowids, and 0 or a negative one is a key like any other.
    QTest::newRow("insert of key 0 where nothing is read")
        << "INSERT INTO VOCI (ID, GRUPPO, NOME) VALUES (0, 1, 'N00030C')" << false;
    QTest::newRow("insert of a negative key at the start")
        << "INSERT INTO VOCI (ID, GRUPPO, NOME) VALUES (-5, 1, 'A')" << false;
    QTest::newRow("two inserts at once")
        << "INSERT INTO VOCI (GRUPPO, NOME) VALUES (1, 'N00002A'), (1, 'N00040A')" << false;
    QTest::newRow("insert elsewhere") << "INSERT INTO VOCI (GRUPPO, NOME) VALUES (1, 'N00030A')" << true;
    QTest::newRow("delete elsewhere") << "DELETE FROM VOCI WHERE ID IN (30, 59)" << true;
  }
  void writesWhileReadInPart() {
    QFETCH(QString, sql);
    QFETCH(bool, elsewhere);
    Store s(kRows);
    TableHandle shown(s.db, "VOCI");
    shown.setIndexName("IDX_NOME");
    shown.open();
    platform::TableModel grid(&shown, {{"NOME", "Nome", {}}});
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(shown.moveTo(2));
    const qint64 current = shown.bookmark();
    QCOMPARE(shown.valueAt(kRows - 1, "NOME").toString(), QString("N00060"));
    if (elsewhere) {
      Other other(s);
      other.db.exec(sql);
      QVERIFY(takesInOtherWrites(shown));
    } else {
      s.db.exec(sql);
    }
    const QList<qint64> keys = tableKeys(s.db);
    QCOMPARE(shown.recordCount(), keys.size());
    QCOMPARE(grid.rowCount(), keys.size());
    QCOMPARE(shown.bookmark(), current);
    QCOMPARE(keysOf(shown), keys);
    for (int row = 0; row < keys.size(); ++row)
      QCOMPARE(grid.index(row, 0).data().toString(), shown.valueAt(row, "NOME").toString());
  }

  // The handle's own posts while only some blocks are read: the row written is current
  // and in its place.
  void postsWhileReadInPart() {
    Store s(kRows);
    TableHandle t(s.db, "VOCI");
    t.setIndexName("IDX_NOME");
    t.open();
    for (const char* name : {"N00030A", "N00000", "ZZ"}) {
      t.append();
      t.setValue("GRUPPO", 1);
      t.setValue("NOME", QString(name));
      QVERIFY(t.post());
      QCOMPARE(t.text("NOME"), QString(name));
      QCOMPARE(t.recNo(), tableKeys(s.db).indexOf(t.lastInsertId()));
    }
    // An edit that moves the row from the end into the middle, then a delete there.
    QVERIFY(t.last());
    const qint64 moved = t.bookmark();
    t.edit();
    t.setValue("NOME", "N00020A");
    QVERIFY(t.post());
    QCOMPARE(t.bookmark(), moved);
    QCOMPARE(t.recNo(), tableKeys(s.db).indexOf(moved));
    t.remove();
    QCOMPARE(t.recordCount(), kRows + 2);
    QCOMPARE(keysOf(t), tableKeys(s.db));
  }

  // The filter and the master row read again from the start, in blocks.
  void filterAndMasterReapplied() {
    Store s(kRows);
    TableHandle t(s.db, "VOCI");
    t.setIndexName("IDX_NOME");
    t.setFilter("GRUPPO = :g", {{"g", 0}});
    t.setFiltered(true);
    t.open();
    QVERIFY(t.last());
    QSignalSpy reloads(&t, &TableHandle::rowsReloaded);
    for (int g : {1, 2, 0}) {
      t.setFilter("GRUPPO = :g", {{"g", g}});
      QCOMPARE(t.recordCount(), kRows / 3);
      QCOMPARE(keysOf(t), tableKeys(s.db, QString("GRUPPO = %1").arg(g)));
    }
    QCOMPARE(reloads.count(), 3);
    t.setFiltered(false);
    QCOMPARE(keysOf(t), tableKeys(s.db));
  }
};

VELARO_TEST(KeyBlocksTest)
#include "KeyBlocksTest.moc"
