// The light start after a clean end: which files get the full check of every page at the
// next start, and damage after a clean end still found and repaired.

#include <QDir>
#include <QFile>
#include <QTest>
#include <algorithm>

#include "Archive.h"
#include "TestMain.h"
#include "data/CleanEnd.h"

using namespace testing;

namespace {
// Waits until a file written now in the data folder is stamped later than every table file
// was last changed: a mark written from then on is newer than the files (one written in the
// same tick of the file system's clock would not count as newer).
bool clockPastTables(Archive& a) {
  const QDir dir(a.folder.dataPath());
  qint64 latest = 0;
  for (const QString& name : dir.entryList({"*.DAT"}, QDir::Files)) {
    const data::CleanEnd::Stamp s = data::CleanEnd::stampOf(dir.filePath(name));
    latest = std::max({latest, s.modified, s.changed});
  }
  const QString probe = dir.filePath("orologio.prova");
  const bool past = QTest::qWaitFor(
      [&] {
        a.folder.writeFile("dati/orologio.prova", "x");
        return data::CleanEnd::stampOf(probe).modified > latest;
      },
      5000);
  QFile::remove(probe);
  return past;
}

// Leaves the archive closed cleanly, its files last written before the mark, as after any
// real session.
void settledCleanEnd(Archive& a) {
  a.start();
  a.stop();
  QVERIFY(clockPastTables(a));
  a.start();
  a.stop();
}

QStringList sorted(const QSet<QString>& names) {
  QStringList out(names.begin(), names.end());
  out.sort();
  return out;
}
}  // namespace

class CleanEndTest : public QObject {
  Q_OBJECT
 private slots:
  void fullCheckWhenNeeded_data() {
    QTest::addColumn<QString>("before");  // what happens between the clean end and the start
    QTest::addColumn<int>("days");        // days from the clean end to the start
    QTest::addColumn<QStringList>("checked");
    const QStringList all{"COMUNI", "DENUNCE", "RICHIEDENTI", "RICHIESTE"};
    QTest::newRow("fine regolare") << "" << 0 << QStringList();
    QTest::newRow("sei giorni dopo") << "" << 6 << QStringList();
    QTest::newRow("una settimana dopo") << "" << 7 << all;
    QTest::newRow("orologio indietro") << "" << -1 << all;
    QTest::newRow("esecuzione interrotta") << "senza segno" << 0 << all;
    QTest::newRow("segno illeggibile") << "segno guasto" << 0 << all;
    QTest::newRow("file cambiato da un altro programma") << "denunce" << 0 << QStringList{"DENUNCE"};
  }
  void fullCheckWhenNeeded() {
    QFETCH(QString, before);
    QFETCH(int, days);
    QFETCH(QStringList, checked);
    Archive a;
    settledCleanEnd(a);
    const QString mark = a.folder.dataPath() + data::CleanEnd::kFileName;
    QVERIFY(QFile::exists(mark));
    if (before == "senza segno") QFile::remove(mark);
    if (before == "segno guasto")
      a.folder.writeFile("dati/" + data::CleanEnd::kFileName, "controllo-completo=ieri\n");
    if (before == "denunce")
      execFile(a.table("DENUNCE"), {"INSERT INTO DENUNCE (ANNO, TIPO) VALUES (2020, 'EE')"});
    Tdm& dm = a.start(QDate(2026, 12, 11).addDays(days));
    // A run that is killed from here on leaves no mark behind.
    QVERIFY(!QFile::exists(mark));
    QCOMPARE(sorted(dm.Database1.fullyChecked()), checked);
    QVERIFY(dm.ttRICHIESTE.active() && dm.ttDENUNCE.active() && dm.ttRICHIEDENTI.active() &&
            dm.ttCOMUNI.active());
    a.stop();
    QVERIFY(QFile::exists(mark));
  }

  // The week counts from the last full check, not from the last start.
  void weeklyCheckCountsFromTheLastFullOne() {
    Archive a;
    settledCleanEnd(a);
    for (int day : {3, 6}) {
      Tdm& dm = a.start(QDate(2026, 12, 11).addDays(day));
      QVERIFY(dm.Database1.fullyChecked().isEmpty());
      a.stop();
    }
    QCOMPARE(a.start(QDate(2026, 12, 18)).Database1.fullyChecked().size(), 4);
  }

  void damageAfterCleanEndRepairedAtStart() {
    Archive a;
    Tdm& dm = a.start();
    dm.Database1.startTransaction();
    for (int i = 0; i < 3000; ++i)
      dm.Database1.exec(
          QString("INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE) VALUES (%1, %2)").arg(i % 7).arg(i));
    dm.Database1.commit();
    a.stop();
    QVERIFY(clockPastTables(a));
    a.start();
    a.stop();
    QVERIFY(QFile::exists(a.folder.dataPath() + data::CleanEnd::kFileName));
    const QList<int> pages = pagesOf(a.table("RICHIESTE"), "IDX_RICHIEDENTE", "leaf");
    QVERIFY(pages.size() > 2);
    corruptPage(a.table("RICHIESTE"), pages[pages.size() / 2]);

    Tdm& again = a.start();
    QVERIFY(a.op.texts("progress").contains(" Riparazione Tabella RICHIESTE.DAT..."));
    QVERIFY(a.op.messages().isEmpty());
    QVERIFY(again.ttRICHIESTE.active());
    QCOMPARE(scalarFile(a.table("RICHIESTE"), "PRAGMA integrity_check").toString(), QString("ok"));
  }
};

VELARO_TEST(CleanEndTest)
#include "CleanEndTest.moc"
