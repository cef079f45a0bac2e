// Handles and grids stay current with every write on the connection, transactions nest
// through savepoints, and a rollback leaves no row behind in any handle or grid.

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include "SmallArchive.h"
#include "TestMain.h"
#include "platform/EngineError.h"
#include "platform/Query.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "platform/TableHandle.h"
#include "platform/TableModel.h"
#include "platform/Transaction.h"

using namespace testing;

namespace {
// The keys a handle shows, in its order.
QList<qint64> keysOf(platform::TableHandle& t) {
  QList<qint64> out;
  const qint64 current = t.bookmark();
  for (bool more = t.first(); more; more = t.next()) out << t.bookmark();
  t.gotoBookmark(current);
  return out;
}

// The keys a handle opened now would show.
QList<qint64> freshKeys(platform::Database& db, const QString& index) {
  platform::TableHandle fresh(db, "VOCI");
  fresh.setIndexName(index);
  fresh.open();
  return keysOf(fresh);
}

QStringList namesIn(const platform::TableModel& model) {
  QStringList out;
  for (int r = 0; r < model.rowCount(); ++r) out << model.index(r, 0).data().toString();
  return out;
}
}  // namespace

class HandleCurrencyTest : public QObject {
  Q_OBJECT
 protected:
  // Keys read a block at a time: a row changed where no key was read yet is taken in by
  // reading the keys again.
  bool keysInBlocks_ = false;

 private slots:
  // A write through each path, seen by a handle (and its grid) that stays open.
  void writesSeenByOpenHandles_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("operation");
    for (const char* path : {"handle", "statement", "query"})
      for (const char* op : {"insert", "update", "delete"})
        QTest::newRow(qPrintable(QString("%1 %2").arg(path, op))) << path << op;
  }
  void writesSeenByOpenHandles() {
    QFETCH(QString, path);
    QFETCH(QString, operation);
    Store s(300);
    platform::TableHandle shown(s.db, "VOCI");
    shown.setIndexName("IDX_NOME");
    shown.open();
    platform::TableHandle filtered(s.db, "VOCI");
    filtered.setFilter("GRUPPO = :g", {{"g", 1}});
    filtered.setFiltered(true);
    filtered.open();
    platform::TableModel grid(&shown, {{"NOME", "Nome", {}}});
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reloads(&shown, &platform::TableHandle::rowsReloaded);
    shown.moveTo(150);
    const qint64 current = shown.bookmark();

    // Row 'N00100' (key 201, group 2) is the one changed or deleted; the new row lands
    // between existing names, in group 1.
    const QString sql = operation == "insert" ? "INSERT INTO VOCI (GRUPPO, NOME) VALUES (1, 'N00100A')"
                        : operation == "update"
                            ? "UPDATE VOCI SET NOME = 'N00299Z', GRUPPO = 1 WHERE ID = 201"
                            : "DELETE FROM VOCI WHERE ID = 201";
    if (path == "statement") {
      s.db.prepare(sql).exec();
    } else if (path == "query") {
      platform::Query q(s.db);
      q.setSql(sql);
      q.execSql();
    } else {
      platform::TableHandle writer(s.db, "VOCI");
      writer.open();
      if (operation == "insert") {
        writer.append();
        writer.setValue("GRUPPO", 1);
        writer.setValue("NOME", "N00100A");
        writer.post();
      } else {
        QVERIFY(writer.gotoBookmark(201));
        if (operation == "update") {
          writer.edit();
          writer.setValue("NOME", "N00299Z");
          writer.setValue("GRUPPO", 1);
          writer.post();
        } else {
          writer.remove();
        }
      }
    }
    const int expected = operation == "insert" ? 301 : operation == "update" ? 300 : 299;
    QCOMPARE(shown.recordCount(), expected);
    QCOMPARE(keysOf(shown), freshKeys(s.db, "IDX_NOME"));
    QCOMPARE(grid.rowCount(), expected);
    QStringList sorted = namesIn(grid);
    QCOMPARE(sorted.size(), expected);
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(namesIn(grid), sorted);
    QCOMPARE(shown.bookmark(), current);               // the current row stays current
    if (!keysInBlocks_) QCOMPARE(reloads.count(), 0);  // taken in row by row, not read again
    QCOMPARE(filtered.recordCount(), operation == "delete" ? 100 : 101);
    QCOMPARE(keysOf(filtered), [&] {
      platform::TableHandle fresh(s.db, "VOCI");
      fresh.setFilter("GRUPPO = :g", {{"g", 1}});
      fresh.setFiltered(true);
      fresh.open();
      return keysOf(fresh);
    }());
  }

  // The grid follows a write it did not make when the event loop runs, without anyone
  // touching its handle.
  void gridFollowsFromTheEventLoop() {
    Store s(10);
    platform::TableHandle t(s.db, "VOCI");
    t.open();
    platform::TableModel grid(&t, {{"NOME", "Nome", {}}});
    s.db.exec("INSERT INTO VOCI (NOME) VALUES ('NUOVO')");
    QTRY_COMPARE_WITH_TIMEOUT(grid.rowCount(), 11, 2000);
    QCOMPARE(grid.index(10, 0).data().toString(), QString("NUOVO"));
  }

  // Rows appended through a handle in a transaction that is rolled back leave no ghost
  // row in that handle, in another one or in a grid.
  void rollbackLeavesNoGhost_data() {
    QTest::addColumn<bool>("guard");  // the RAII guard, or the Database's own calls
    QTest::newRow("guard") << true;
    QTest::newRow("calls") << false;
  }
  void rollbackLeavesNoGhost() {
    QFETCH(bool, guard);
    Store s(20);
    platform::TableHandle writer(s.db, "VOCI");
    writer.setIndexName("IDX_NOME");
    writer.open();
    platform::TableHandle other(s.db, "VOCI");
    other.open();
    platform::TableModel grid(&writer, {{"NOME", "Nome", {}}});
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto appendRows = [&] {
      for (int i = 0; i < 5; ++i) {
        writer.append();
        writer.setValue("NOME", QString("A%1").arg(i));
        writer.post();
      }
      writer.edit();
      writer.setValue("NOME", "CAMBIATO");
      writer.post();
      QCOMPARE(writer.recordCount(), 25);
      QCOMPARE(other.recordCount(), 25);
    };
    if (guard) {
      platform::Transaction tx(s.db);
      appendRows();
    } else {
      s.db.startTransaction();
      appendRows();
      s.db.rollback();
    }
    QVERIFY(!s.db.inTransaction());
    QCOMPARE(writer.recordCount(), 20);
    QCOMPARE(other.recordCount(), 20);
    QCOMPARE(grid.rowCount(), 20);
    QCOMPARE(keysOf(writer), freshKeys(s.db, "IDX_NOME"));
    QVERIFY(!namesIn(grid).contains("CAMBIATO"));
    QVERIFY(writer.locate({"NOME"}, {"N00001"}));
    QCOMPARE(writer.text("NOME"), QString("N00001"));
  }

  // A savepoint rolled back inside a committed transaction undoes only its own part; one
  // committed hands its part to the outer transaction.
  void savepointsNest() {
    Store s;
    platform::TableHandle t(s.db, "VOCI");
    t.open();
    {
      platform::Transaction outer(s.db);
      s.db.exec("INSERT INTO VOCI (NOME) VALUES ('ESTERNA')");
      {
        platform::Transaction inner(s.db);
        QCOMPARE(s.db.transactionDepth(), 2);
        s.db.exec("INSERT INTO VOCI (NOME) VALUES ('ANNULLATA')");
        QCOMPARE(t.recordCount(), 2);
      }
      {
        platform::Transaction inner(s.db);
        s.db.exec("INSERT INTO VOCI (NOME) VALUES ('TENUTA')");
        inner.commit();
      }
      QCOMPARE(t.recordCount(), 2);
      outer.commit();
    }
    QCOMPARE(s.db.transactionDepth(), 0);
    QVERIFY(!s.db.inTransaction());
    QStringList names;
    for (bool more = t.first(); more; more = t.next()) names << t.text("NOME");
    QCOMPARE(names, QStringList({"ESTERNA", "TENUTA"}));
    // The outer rollback takes the committed savepoint's part with it.
    {
      platform::Transaction outer(s.db);
      {
        platform::Transaction inner(s.db);
        s.db.exec("DELETE FROM VOCI");
        inner.commit();
      }
      QCOMPARE(t.recordCount(), 0);
    }
    QCOMPARE(t.recordCount(), 2);
  }

  // An error inside a guard undoes the work and leaves the connection out of any
  // transaction, ready for the next one.
  void guardUndoesOnError() {
    Store s;
    try {
      platform::Transaction tx(s.db);
      s.db.exec("INSERT INTO VOCI (NOME) VALUES ('PRIMA')");
      s.db.exec("INSERT INTO TABELLA_CHE_NON_ESISTE VALUES (1)");
      tx.commit();
      QFAIL("l'errore non è arrivato");
    } catch (const platform::EngineError&) {
    }
    QVERIFY(!s.db.inTransaction());
    QCOMPARE(s.db.transactionDepth(), 0);
    platform::Statement count = s.db.prepare("SELECT count(*) FROM VOCI");
    QVERIFY(count.step());
    QCOMPARE(count.columnInt(0), 0);
  }

  // A detail handle reads its rows again only when the key of its master changes.
  void detailReloadsOnlyOnKeyChange() {
    Store s;
    s.db.exec("INSERT INTO GRUPPI (NOME) VALUES ('PRIMO'), ('SECONDO')");
    s.db.exec("INSERT INTO VOCI (GRUPPO, NOME) VALUES (1, 'A'), (1, 'B'), (2, 'C')");
    platform::TableHandle groups(s.db, "GRUPPI");
    platform::TableHandle items(s.db, "VOCI");
    items.setMaster(&groups, "ID", "GRUPPO");
    groups.open();
    items.open();
    QSignalSpy reloads(&items, &platform::TableHandle::rowsReloaded);
    groups.edit();
    groups.setValue("NOME", "RINOMINATO");
    groups.post();
    QCOMPARE(reloads.count(), 0);
    QCOMPARE(items.recordCount(), 2);
    groups.next();
    QCOMPARE(reloads.count(), 1);
    QCOMPARE(items.recordCount(), 1);
  }

  // A value typed into one field tells that field; moving tells the move.
  void separateSignals() {
    Store s(3);
    platform::TableHandle t(s.db, "VOCI");
    t.open();
    QSignalSpy moved(&t, &platform::TableHandle::rowMoved);
    QSignalSpy field(&t, &platform::TableHandle::fieldChanged);
    t.edit();
    t.setValue("NOME", "X");
    QCOMPARE(moved.count(), 0);
    QCOMPARE(field.count(), 1);
    QCOMPARE(field.first().first().toString(), QString("NOME"));
    t.cancel();
    field.clear();
    t.next();
    QCOMPARE(moved.count(), 1);
    QCOMPARE(field.count(), 0);
  }

  // The before-post hook can refuse a post; the "modified" flag follows what the operator
  // changed, not the defaults of a new row.
  void beforePostAndModified() {
    Store s;
    platform::TableHandle t(s.db, "VOCI");
    t.setAfterInsert([](platform::TableHandle& h) { h.setValue("CODICE", "X"); });
    bool accept = false;
    int asked = 0;
    t.setBeforePost([&](platform::TableHandle& h) {
      ++asked;
      return accept && !h.text("NOME").isEmpty();
    });
    t.open();
    QSignalSpy modified(&t, &platform::TableHandle::modifiedChanged);
    t.append();
    QVERIFY(!t.modified());
    QCOMPARE(t.text("CODICE"), QString("X"));
    t.setValue("NOME", "NUOVO");
    QVERIFY(t.modified());
    QVERIFY(!t.post());
    QCOMPARE(asked, 1);
    QCOMPARE(t.state(), platform::TableHandle::State::Insert);
    QCOMPARE(t.text("NOME"), QString("NUOVO"));
    QCOMPARE(t.recordCount(), 0);
    accept = true;
    QVERIFY(t.post());
    QCOMPARE(t.state(), platform::TableHandle::State::Browse);
    QVERIFY(!t.modified());
    QCOMPARE(t.recordCount(), 1);
    QCOMPARE(modified.count(), 2);  // on with the name, off with the post
    t.edit();
    QVERIFY(!t.modified());
    t.cancel();
    QVERIFY(t.post());  // nothing to post
  }

  // A named parameter that the statement does not have is an error.
  void unknownParameterRefused() {
    Store s;
    platform::Statement st = s.db.prepare("SELECT count(*) FROM VOCI WHERE NOME = :nome");
    QVERIFY(st.hasParameter("nome"));
    QVERIFY_THROWS_EXCEPTION(platform::EngineError, st.bind("nomi", "A"));
    platform::Query q(s.db);
    q.setSql("SELECT * FROM VOCI WHERE GRUPPO = :gruppo");
    q.bind("grupo", 1);
    QVERIFY_THROWS_EXCEPTION(platform::EngineError, q.open());
  }

  // A grid over a table whose file is damaged while it is shown paints empty cells and
  // tells the operator once.
  void gridOverDamagedFile() {
    if (serverStoreChosen()) QSKIP("un archivio sul server non ha file da danneggiare");
    Store s(4000);
    platform::TableHandle t(s.db, "VOCI");
    t.open();
    platform::ScriptedOperator op;
    platform::TableModel grid(&t, {{"NOME", "Nome", {}}});
    grid.setOperator(&op);
    QCOMPARE(grid.index(0, 0).data().toString(), QString("N04000"));
    // Every page after the first few is overwritten, and the change counter moves so that
    // SQLite does not trust the pages it has kept.
    {
      QFile f(s.db.fileOf("VOCI"));
      QVERIFY(f.open(QIODevice::ReadWrite));
      const QByteArray header = f.read(100);
      const int pageSize = qFromBigEndian<quint16>(header.constData() + 16);
      const QByteArray garbage(int(f.size()) - 4 * pageSize, '\xA5');
      f.seek(4 * pageSize);
      f.write(garbage);
      quint32 counter = qFromBigEndian<quint32>(header.constData() + 24) + 1;
      quint32 be = qToBigEndian(counter);
      f.seek(24);
      f.write(reinterpret_cast<const char*>(&be), 4);
    }
    for (int row : {3999, 2000, 3000}) QCOMPARE(grid.index(row, 0).data(), QVariant());
    QTRY_COMPARE_WITH_TIMEOUT(op.messages().size(), 1, 2000);
    QVERIFY(op.messages().first().startsWith("Impossibile leggere alcune righe dell'archivio"));
    // The message comes from a zero timer: once every pending event has been served, no
    // second one follows.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(op.messages().size(), 1);
  }
};

VELARO_TEST(HandleCurrencyTest)

// The same with the keys read a block of two positions at a time, whatever the table's size.
class HandleCurrencyBlocksTest : public HandleCurrencyTest {
  Q_OBJECT
 public:
  HandleCurrencyBlocksTest() { keysInBlocks_ = true; }

 private slots:
  void initTestCase() { platform::TableHandle::setKeyReading(2, 0); }
  void cleanupTestCase() { platform::TableHandle::setKeyReading(); }
};

VELARO_TEST(HandleCurrencyBlocksTest)
#include "HandleCurrencyTest.moc"
