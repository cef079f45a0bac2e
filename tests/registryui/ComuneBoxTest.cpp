// The municipality drop-down: every municipality in name order, finding a name by its
// beginning, Delete to clear, and the bound field.

#include <QTest>

#include "Registry.h"
#include "TestMain.h"
#include "platform/Statement.h"
#include "platform/ui/ComuneBox.h"

using namespace testing;

namespace {
// An id that matches no municipality gives an empty string, so a wrong or zero id in the bound
// field fails the comparison with a real name.
QString nameOf(Registry& r, int id) {
  platform::Statement st = r.dm.Database1.prepare("SELECT NOME FROM COMUNI WHERE ID = :id");
  st.bind("id", id);
  return st.step() ? st.columnText(0) : QString();
}
}  // namespace

class ComuneBoxTest : public QObject {
  Q_OBJECT
 private slots:
  void listsEveryMunicipalityByName() {
    Registry r;
    platform::ui::ComuneBox box;
    box.setComuni(r.dm.ttCOMUNI, platform::ui::ComuneBox::Columns::NomeCodice);
    // The appended record gives bind() a field to follow; cancel() at the end drops it without
    // writing to the archive.
    r.dm.ttRICHIEDENTI.append();
    box.bind(r.dm.ttRICHIEDENTI, "ID_COMUNE");
    platform::Statement st = r.dm.Database1.prepare("SELECT count(*) FROM COMUNI");
    QVERIFY(st.step());
    QCOMPARE(box.count(), int(st.columnInt(0)));
    // A lower bound of 7000 makes the count check meaningful: it proves the whole municipality
    // table was loaded, not merely that two queries agree on a tiny table.
    QVERIFY(box.count() > 7000);
    // Adjacent items are compared with QString's <=, which orders by code unit, so the list must
    // already come out in name order.
    for (int i = 1; i < box.count(); ++i) QVERIFY(box.itemText(i - 1) <= box.itemText(i));
    // The second column is the cadastral code.
    const int roma = box.findData(r.comune("H501"));
    QCOMPARE(box.model()->index(roma, 1).data().toString(), QString("H501"));
    r.dm.ttRICHIEDENTI.cancel();
  }

  // Each row gives the keys sent, the name then shown, and what the box keeps as typed. In
  // "ROMAQ", no name continues with Q, so the Q is dropped and typed stays "ROMA". In "backspace",
  // "MILANO" minus four letters leaves "MI", and the shown name moves to MIAGLIANO.
  void typing_data() {
    QTest::addColumn<QStringList>("keys");  // text typed, or "<del>", "<bs>", "<pause>"
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::newRow("ROM reaches ROMA") << QStringList{"ROM"} << "ROMA"
                                      << "ROM";
    QTest::newRow("lower case") << QStringList{"mil"} << "MILANO"
                                << "MIL";
    QTest::newRow("a letter leading nowhere is dropped") << QStringList{"ROMAQ"} << "ROMA"
                                                         << "ROMA";
    QTest::newRow("backspace") << QStringList{"MILANO", "<bs>", "<bs>", "<bs>", "<bs>"} << "MIAGLIANO"
                               << "MI";
    QTest::newRow("after a pause a new name") << QStringList{"ROM", "<pause>", "MIL"} << "MILANO"
                                              << "MIL";
    // Capitals as people type them: Shift pressed for each letter, or Caps Lock.
    QTest::newRow("Shift for each letter") << QStringList{"<shift>ROMA"} << "ROMA"
                                           << "ROMA";
    QTest::newRow("Shift on some letters") << QStringList{"<shift>R", "oma"} << "ROMA"
                                           << "ROMA";
    QTest::newRow("Caps Lock") << QStringList{"<caps>ROMA"} << "ROMA"
                               << "ROMA";
    QTest::newRow("Delete clears") << QStringList{"ROMA", "<del>"} << ""
                                   << "";
  }
  // Every row starts from MILANO already bound, so "Delete clears" proves the field is emptied
  // rather than never set.
  void typing() {
    QFETCH(QStringList, keys);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    Registry r;
    platform::ui::ComuneBox box;
    box.setComuni(r.dm.ttCOMUNI);
    r.dm.ttRICHIEDENTI.append();
    r.dm.ttRICHIEDENTI.setValue("ID_COMUNE", r.comune("F205"));
    box.bind(r.dm.ttRICHIEDENTI, "ID_COMUNE");
    QCOMPARE(box.currentText(), QString("MILANO"));
    // "<pause>" waits up to 10 s for typingPaused(), so the following "MIL" starts a new search
    // instead of extending "ROM" to "ROMMIL".
    for (const QString& k : keys) {
      if (k == "<del>")
        QTest::keyClick(&box, Qt::Key_Delete);
      else if (k == "<bs>")
        QTest::keyClick(&box, Qt::Key_Backspace);
      else if (k == "<pause>")
        QTRY_VERIFY_WITH_TIMEOUT(box.typingPaused(), 10000);
      else if (k.startsWith("<shift>"))
        for (const QChar c : k.mid(7)) {
          // Each letter gets its own Shift press, shifted click and release, as when a person
          // holds Shift for every capital.
          QTest::keyPress(&box, Qt::Key_Shift);
          QTest::keyClick(&box, c.toLatin1(), Qt::ShiftModifier);
          QTest::keyRelease(&box, Qt::Key_Shift, Qt::ShiftModifier);
        }
      else if (k.startsWith("<caps>")) {
        // Caps Lock is toggled on before the letters and off after them, so the box receives a
        // lock key around plain clicks.
        QTest::keyClick(&box, Qt::Key_CapsLock);
        QTest::keyClicks(&box, k.mid(6));
        QTest::keyClick(&box, Qt::Key_CapsLock);
      } else
        QTest::keyClicks(&box, k);
    }
    QCOMPARE(box.currentText(), shown);
    QCOMPARE(box.typed(), typed);
    // The field holds the municipality shown; cleared, it holds nothing.
    const QVariant stored = r.dm.ttRICHIEDENTI.value("ID_COMUNE");
    if (shown.isEmpty())
      QVERIFY(stored.isNull() || stored.toInt() == 0);
    else
      QCOMPARE(nameOf(r, stored.toInt()), shown);
    r.dm.ttRICHIEDENTI.cancel();
  }

  void followsTheHandle() {
    Registry r;
    // person() defaults to H501, so once located the record shows ROMA.
    const int id = r.person("RSSMRA80A01H501U", "ROSSI", "MARIO");
    platform::ui::ComuneBox box;
    box.setComuni(r.dm.ttCOMUNI);
    box.bind(r.dm.ttRICHIEDENTI, "ID_COMUNE");
    QVERIFY(r.dm.ttRICHIEDENTI.locate({"ID_RICHIEDENTE"}, {id}));
    QCOMPARE(box.currentText(), QString("ROMA"));
    // Browsing: shown, not changeable.
    QVERIFY(!box.isEnabled());
    // While the handle is only browsing, choose() is refused and the box is disabled; after edit()
    // the same choice is accepted.
    QVERIFY(!box.choose(r.comune("F205")));
    r.dm.ttRICHIEDENTI.edit();
    QVERIFY(box.isEnabled());
    QVERIFY(box.choose(r.comune("F205")));
    r.dm.ttRICHIEDENTI.post();
    // After post() the archive row holds the id of F205, and the box still shows the new name.
    QCOMPARE(r.row(id)["ID_COMUNE"].toInt(), r.comune("F205"));
    QCOMPARE(box.currentText(), QString("MILANO"));
  }
};

VELARO_TEST(ComuneBoxTest)
#include "ComuneBoxTest.moc"
