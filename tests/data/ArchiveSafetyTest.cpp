// What keeps the archive whole: transactions across table files, a process killed in the
// middle of one, damaged files repaired at start, a table held by another program.

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstdio>

#include "Archive.h"
#include "TestMain.h"
#include "data/Schema.h"
#include "platform/Database.h"
#include "platform/Statement.h"

using namespace testing;

namespace {
// Empty when the file cannot be opened; tests compare these bytes as a whole.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

void insertAcrossTables(platform::Database& db, int rows) {
  // Each pass adds one row to each of the three tables, padded to as many as 200 characters so
  // that a few hundred rows exceed a small page cache; ANNO cycles through 2000 to 2009.
  const QString pad(200, 'X');
  for (int i = 0; i < rows; ++i) {
    db.exec(QString("INSERT INTO DENUNCE (ANNO, TIPO, DESCRIZIONE) VALUES (%1, 'EE', '%2')")
                .arg(2000 + i % 10)
                .arg(pad));
    db.exec(QString("INSERT INTO RICHIEDENTI (PERS_COGNOME, AZ_COMUNE) VALUES ('R%1', '%2')")
                .arg(i)
                .arg(pad.left(40)));
    db.exec(
        QString(
            "INSERT INTO RICHIESTE (ID_DENUNCIA, INDIRIZZO_UBI, ESTREMI_CONTRATTO) VALUES (%1, '%2', '%2')")
            .arg(i)
            .arg(pad.left(30)));
  }
}

int count(Tdm& dm, const QString& table) {
  platform::Statement st = dm.Database1.prepare(QString("SELECT count(*) FROM %1").arg(table));
  // -1 when the query yields no row.
  return st.step() ? int(st.columnInt(0)) : -1;
}

// Child: begins a transaction over three table files, writes far more than the page
// cache holds (so the files themselves change), says so and waits to be killed.
int crashInTransaction(const QStringList& args) {
  platform::Database db;
  db.setDirectory(args.value(0));
  db.setSchema(data::currentSchema());
  db.connect();
  // Each table file is reached under its own schema name; five pages of cache make the 600 padded
  // rows spill into the files before any commit.
  for (const char* t : {"DENUNCE", "RICHIEDENTI", "RICHIESTE"})
    db.exec(QString("PRAGMA \"%1\".cache_size = 5").arg(t));
  db.startTransaction();
  insertAcrossTables(db, 600);
  // Printed only after the writes, so the parent looks at the files when they already hold the
  // unfinished transaction.
  std::printf("pronto\n");
  std::fflush(stdout);
  testing::holdUntilKilled();
  return 0;
}
VELARO_CHILD("crash-in-transaction", crashInTransaction)

// Child: holds one table file locked exclusively until killed.
int holdExclusive(const QStringList& args) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(QFile::encodeName(args.value(0)).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // The no-op update inside an exclusive transaction takes the write lock, and exclusive locking
  // mode keeps it until the process dies.
  sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE DENUNCE SET ANNO = ANNO;",
               nullptr, nullptr, nullptr);
  std::printf("pronto\n");
  std::fflush(stdout);
  testing::holdUntilKilled();
  return 0;
}
VELARO_CHILD("hold-exclusive", holdExclusive)

bool startChild(QProcess& p, const QString& role, const QString& arg) {
  // Reruns this executable as a child; true only if it starts within 5 s and its first line,
  // waited for up to 20 s per read, is "pronto".
  p.start(QCoreApplication::applicationFilePath(), {"--child", role, arg});
  if (!p.waitForStarted(5000)) return false;
  while (!p.canReadLine())
    if (!p.waitForReadyRead(20000)) return false;
  return p.readLine().trimmed() == "pronto";
}

// The message expected when a table file cannot be opened; %1 takes the file name, and CR
// separates the lines.
const QString kStep4 =
    "Attenzione la Tabella \"%1\" risulta danneggiata\r"
    "in modo irreversibile oppure é in uso da un altro\r"
    "Utente. Utilizzare il menu Utilità e la funzione\r"
    "Riparazione archivi per ripristinarla.";
}  // namespace

class ArchiveSafetyTest : public QObject {
  Q_OBJECT
 private slots:
  void rollbackLeavesFilesUnchanged() {
    Archive a;
    Tdm& dm = a.start();
    // Three committed rows per table are the baseline whose file bytes the rollback must restore
    // exactly.
    insertAcrossTables(dm.Database1, 3);
    QMap<QString, QByteArray> before;
    for (const char* t : {"DENUNCE", "RICHIEDENTI", "RICHIESTE"}) before[t] = fileBytes(a.table(t));
    dm.Database1.startTransaction();
    QVERIFY(dm.Database1.inTransaction());
    insertAcrossTables(dm.Database1, 200);
    // The delete hits a row committed before the transaction, so a count of 3 also shows the
    // delete undone.
    dm.Database1.exec("DELETE FROM RICHIEDENTI WHERE PERS_COGNOME = 'R1'");
    dm.Database1.rollback();
    QVERIFY(!dm.Database1.inTransaction());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
      QCOMPARE(fileBytes(a.table(it.key())), it.value());
    QCOMPARE(count(dm, "RICHIEDENTI"), 3);
  }

  void commitAcrossFiles() {
    Archive a;
    Tdm& dm = a.start();
    dm.Database1.startTransaction();
    insertAcrossTables(dm.Database1, 5);
    dm.Database1.commit();
    // Restarting reads the counts through a fresh connection, so they come from the files rather
    // than from memory.
    a.stop();
    Tdm& again = a.start();
    for (const char* t : {"DENUNCE", "RICHIEDENTI", "RICHIESTE"}) QCOMPARE(count(again, t), 5);
  }

  void killedInTransaction() {
    Archive a;
    Tdm& dm = a.start();
    insertAcrossTables(dm.Database1, 2);
    a.stop();
    const qint64 sizeBefore = QFile(a.table("RICHIESTE")).size();
    QProcess child;
    QVERIFY(startChild(child, "crash-in-transaction", a.folder.dataPath()));
    // The files really hold the unfinished work before the kill.
    QVERIFY(QFile(a.table("RICHIESTE")).size() > sizeBefore ||
            QFile::exists(a.table("RICHIESTE") + "-journal"));
    // The kill leaves uncommitted work in the files; the restart must undo it without a message,
    // keeping 2 rows per table and removing the journal.
    child.kill();
    child.waitForFinished();
    Tdm& again = a.start();
    QVERIFY(a.op.messages().isEmpty());
    for (const char* t : {"DENUNCE", "RICHIEDENTI", "RICHIESTE"}) QCOMPARE(count(again, t), 2);
    QVERIFY(!QFile::exists(a.table("RICHIESTE") + "-journal"));
  }

  void damagedIndexRepairedAtStart() {
    Archive a;
    Tdm& dm = a.start();
    dm.Database1.startTransaction();
    // 3000 rows make the index IDX_RICHIEDENTE span more than two leaf pages, which the check
    // below requires.
    for (int i = 0; i < 3000; ++i)
      dm.Database1.exec(
          QString("INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE) VALUES (%1, %2)").arg(i % 7).arg(i));
    dm.Database1.commit();
    a.stop();
    const QList<int> pages = pagesOf(a.table("RICHIESTE"), "IDX_RICHIEDENTE", "leaf");
    QVERIFY(pages.size() > 2);
    // Only an index page is damaged, so the repair can rebuild it, keeping all 3000 rows and
    // showing the operator no message.
    corruptPage(a.table("RICHIESTE"), pages[pages.size() / 2]);

    Tdm& again = a.start();
    QCOMPARE(a.op.prompts("progress").value(0).title, QString("Attendere prego ..."));
    QVERIFY(a.op.texts("progress").contains(" Riparazione Tabella RICHIESTE.DAT..."));
    QCOMPARE(a.op.percents().last(), 100);
    QVERIFY(a.op.messages().isEmpty());
    QVERIFY(again.ttRICHIESTE.active());
    QCOMPARE(count(again, "RICHIESTE"), 3000);
    QCOMPARE(scalarFile(a.table("RICHIESTE"), "PRAGMA integrity_check").toString(), QString("ok"));
  }

  void damagedRowsKeepTheReadableOnes() {
    Archive a;
    Tdm& dm = a.start();
    dm.Database1.startTransaction();
    for (int i = 1; i <= 3000; ++i)
      dm.Database1.exec(
          QString("INSERT INTO RICHIEDENTI (PERS_CF, PERS_COGNOME) VALUES ('CF%1', 'COGNOME %1')").arg(i));
    dm.Database1.commit();
    a.stop();
    const QList<int> leaves = pagesOf(a.table("RICHIEDENTI"), "RICHIEDENTI", "leaf");
    QVERIFY(leaves.size() > 4);
    // Taking the middle leaf of more than four keeps the first and last rows away from the damage.
    const int victim = leaves[leaves.size() / 2];
    // The rows on that page are the ones expected lost: with 40 cells there, 2960 rows are
    // recovered and the message names 2960.
    const int lost = cellsOfPages(a.table("RICHIEDENTI"), "RICHIEDENTI", "leaf").value(victim);
    QVERIFY(lost > 0);
    const QByteArray original = fileBytes(a.table("RICHIEDENTI"));
    corruptPage(a.table("RICHIEDENTI"), victim);
    const QByteArray damaged = fileBytes(a.table("RICHIEDENTI"));
    QVERIFY(original != damaged);

    Tdm& again = a.start();
    QCOMPARE(a.op.messages().size(), 1);
    QVERIFY(a.op.messages().first().contains(QString("sono state recuperate %1 righe").arg(3000 - lost)));
    QVERIFY(again.ttRICHIEDENTI.active());
    QCOMPARE(count(again, "RICHIEDENTI"), 3000 - lost);
    // The backup holds the damaged bytes, not the original ones.
    QCOMPARE(fileBytes(a.table("RICHIEDENTI") + ".bak"), damaged);
    // The first and the last rows survive, and the structure is the current one.
    QVERIFY(again.ttRICHIEDENTI.locate({"PERS_CF"}, {"CF1"}));
    QVERIFY(again.ttRICHIEDENTI.locate({"PERS_CF"}, {"CF3000"}));
    // The rebuilt file carries version 3.0, and a new row gets an id above 3000, past every
    // recovered one.
    QCOMPARE(platform::Database::readUserVersion(a.table("RICHIEDENTI")), platform::makeVersion(3, 0));
    again.ttRICHIEDENTI.append();
    again.ttRICHIEDENTI.post();
    QVERIFY(again.ttRICHIEDENTI.lastInsertId() > 3000);
  }

  void unreadableHeaderGivesEmptyTable() {
    Archive a;
    a.start();
    a.stop();
    // 8192 bytes of one letter leave no readable header, so recovery yields an empty table that is
    // still opened, plus a backup.
    a.folder.writeFile("dati/DENUNCE.DAT", QByteArray(8192, 'z'));
    Tdm& dm = a.start();
    QCOMPARE(a.op.messages().size(), 1);
    QVERIFY(a.op.messages().first().contains("sono state recuperate 0 righe"));
    QVERIFY(dm.ttDENUNCE.active());
    QCOMPARE(dm.ttDENUNCE.recordCount(), 0);
    QVERIFY(QFile::exists(a.table("DENUNCE") + ".bak"));
  }

  void tableHeldByAnotherProgram() {
    Archive a;
    Tdm& dm = a.start();
    insertAcrossTables(dm.Database1, 1);
    a.stop();
    QProcess child;
    // The child keeps DENUNCE.DAT locked for the whole start and is killed only afterwards.
    QVERIFY(startChild(child, "hold-exclusive", a.table("DENUNCE")));
    Tdm& again = a.start();
    child.kill();
    child.waitForFinished();
    const QStringList messages = a.op.messages();
    QVERIFY(messages.size() >= 1);
    QCOMPARE(messages.first(), kStep4.arg("DENUNCE.DAT"));
    // The second opening fails too: the operator is told, the tables after it stay closed
    // and the program goes on.
    QCOMPARE(messages.size(), 2);
    QVERIFY(!again.ttDENUNCE.active());
    // The locked file is not handled as damaged, so no backup is written.
    QVERIFY(!QFile::exists(a.table("DENUNCE") + ".bak"));
  }

  void unopenableTableIsNamed() {
    Archive a;
    Tdm& dm = a.start();
    dm.CloseTables();
    dm.Database1.disconnect();
    // Removed between disconnect and reconnect, so OpenTables meets a missing DENUNCE.DAT and
    // reports it by name.
    QFile::remove(a.table("DENUNCE"));
    dm.Database1.connect();
    dm.OpenTables();
    QCOMPARE(a.op.messages().size(), 1);
    QVERIFY(a.op.messages().first().startsWith("Impossibile aprire la tabella \"DENUNCE.DAT\": "));
    QVERIFY(!dm.ttDENUNCE.active());
    // The tables after it open all the same.
    QVERIFY(dm.ttRICHIESTE.active() && dm.ttRICHIEDENTI.active() && dm.ttCOMUNI.active());
  }
};

// Registers the class so that the folder's test executable runs it.
VELARO_TEST(ArchiveSafetyTest)
#include "ArchiveSafetyTest.moc"
