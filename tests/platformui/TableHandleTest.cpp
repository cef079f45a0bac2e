// Table handles, the grid adapter and the field binders on a small archive of their own.

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "SmallArchive.h"
#include "TestMain.h"
#include "platform/Database.h"
#include "platform/EngineError.h"
#include "platform/Statement.h"
#include "platform/TableHandle.h"
#include "platform/TableModel.h"
#include "platform/ui/FieldBinder.h"

using namespace testing;
using platform::FieldType;

class TableHandleTest : public QObject {
  Q_OBJECT
 private slots:
  void orderFilterLocate() {
    Store s(30);
    platform::TableHandle t(s.db, "voci");
    t.setIndexName("IDX_NOME");
    t.open();
    QCOMPARE(t.recordCount(), 30);
    QCOMPARE(t.text("NOME"), QString("N00001"));
    // The filter is only stored until setFiltered(true) applies it; the count then drops from 30
    // to the 10 rows of group 2.
    t.setFilter("GRUPPO = :g", {{"g", 2}});
    t.setFiltered(true);
    QCOMPARE(t.recordCount(), 10);
    QVERIFY(t.locate({"GRUPPO", "NOME"}, {2, "N00028"}));
    // locate looks only among the rows the filter lets through.
    QVERIFY(!t.locate({"GRUPPO", "NOME"}, {1, "N00028"}));  // outside the filter
    // Matching is exact, so lower case finds nothing.
    QVERIFY(!t.locate({"NOME"}, {"n00028"}));               // case counts
    t.setFiltered(false);
    QCOMPARE(t.recordCount(), 30);
    // An unknown field name throws EngineError instead of giving an empty value.
    QVERIFY_THROWS_EXCEPTION(platform::EngineError, t.value("NESSUNO"));
  }

  void masterDetail() {
    Store s;
    s.db.exec("INSERT INTO GRUPPI (NOME) VALUES ('PRIMO'), ('SECONDO')");
    s.db.exec("INSERT INTO VOCI (GRUPPO, NOME) VALUES (1, 'A'), (1, 'B'), (2, 'C')");
    platform::TableHandle groups(s.db, "GRUPPI");
    platform::TableHandle items(s.db, "VOCI");
    // items shows only the rows whose GRUPPO equals the ID of groups' current record. The first
    // group has A and B; after next, the second has only C.
    items.setMaster(&groups, "ID", "GRUPPO");
    groups.open();
    items.open();
    QCOMPARE(items.recordCount(), 2);
    groups.next();
    QCOMPARE(items.recordCount(), 1);
    items.append();
    // append takes GRUPPO from the master's current record, 2, without being told.
    QCOMPARE(items.integer("GRUPPO"), 2);
    items.setValue("NOME", "UN NOME TROPPO LUNGO");
    items.post();
    QCOMPARE(items.recordCount(), 2);
    // NOME is cut to 10 characters on post: "UN NOME TROPPO LUNGO" becomes "UN NOME TR".
    QCOMPARE(items.text("NOME"), QString("UN NOME TR"));
    items.remove();
    QCOMPARE(items.recordCount(), 1);
  }

  void gridAdapter() {
    Store s(1000);
    platform::TableHandle t(s.db, "VOCI");
    t.setIndexName("IDX_NOME");
    t.open();
    platform::TableModel model(&t, {{"NOME", "Nome", {}}, {"DATA", "Data", {}}});
    // The tester watches the model for the rest of the test and fails through QtTest as soon as a
    // signal or count does not fit.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 1000);
    // Rows follow IDX_NOME, so row 999 of 1000 is the last name, N01000.
    QCOMPARE(model.index(999, 0).data().toString(), QString("N01000"));
    QCOMPARE(model.index(500, 0).data().toString(), QString("N00501"));
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("Nome"));
    t.append();
    t.setValue("NOME", "A");
    t.setValue("DATA", QDate(2012, 3, 4));
    t.post();
    // A row posted on the handle appears in the model at once. "A" sorts before every N name, so
    // it becomes row 0, and its date is shown as dd/MM/yyyy.
    QCOMPARE(model.rowCount(), 1001);
    QCOMPARE(model.index(0, 1).data().toString(), QString("04/03/2012"));
    t.close();
    // Closing the handle empties the model, not just the current row.
    QCOMPARE(model.rowCount(), 0);
  }

  void binders() {
    Store s;
    s.db.exec("INSERT INTO GRUPPI (NOME) VALUES ('ROMA'), ('MILANO')");
    s.db.exec("INSERT INTO VOCI (GRUPPO, NOME, CODICE, DATA) VALUES (2, 'UNO', 'B', '2010-05-06')");
    platform::TableHandle groups(s.db, "GRUPPI");
    groups.open();
    platform::TableHandle t(s.db, "VOCI");
    t.open();
    QLineEdit name;
    QComboBox code;
    // Each combo item carries the stored value as its data, with "" for no code. The stored "B"
    // therefore selects index 2.
    code.addItem("nessuno", "");
    code.addItem("a", "A");
    code.addItem("b", "B");
    QDateEdit date;
    date.setMinimumDate(QDate(1900, 1, 1));
    QComboBox group;
    platform::FieldBinder::bind(&name, t, "NOME");
    platform::FieldBinder::bind(&code, t, "CODICE");
    platform::FieldBinder::bind(&date, t, "DATA");
    platform::FieldBinder::bindComune(&group, groups, t, "GRUPPO");
    QCOMPARE(name.text(), QString("UNO"));
    // Bound editors stay read-only until the handle goes into edit.
    QVERIFY(name.isReadOnly());
    QCOMPARE(code.currentIndex(), 2);
    QCOMPARE(date.date(), QDate(2010, 5, 6));
    QCOMPARE(group.currentText(), QString("MILANO"));

    t.edit();
    QVERIFY(!name.isReadOnly());
    name.clear();
    // Typing goes through the binder. On post the value is cut to 10 characters, and the line edit
    // shows the cut value back.
    QTest::keyClicks(&name, "DUE E ALTRO");
    code.setCurrentIndex(0);
    // The minimum date of the date edit is posted as a null date, not as 1900-01-01.
    date.setDate(date.minimumDate());
    // The group combo is filled from groups and stores an ID; index 1 posts GRUPPO 1.
    group.setCurrentIndex(1);
    t.post();
    QCOMPARE(t.text("NOME"), QString("DUE E ALTR"));
    QCOMPARE(name.text(), QString("DUE E ALTR"));
    QCOMPARE(t.text("CODICE"), QString());
    QVERIFY(t.date("DATA").isNull());
    QCOMPARE(t.integer("GRUPPO"), 1);
  }
};

VELARO_TEST(TableHandleTest)

// The same with the keys read a block of two positions at a time, whatever the table's size.
class TableHandleBlocksTest : public TableHandleTest {
  Q_OBJECT
 private slots:
  // All the inherited slots run between initTestCase and cleanupTestCase, so each of them reads
  // keys in blocks of two. The call without arguments puts back the default for the test classes
  // after this one.
  void initTestCase() { platform::TableHandle::setKeyReading(2, 0); }
  void cleanupTestCase() { platform::TableHandle::setKeyReading(); }
};

VELARO_TEST(TableHandleBlocksTest)
#include "TableHandleTest.moc"
