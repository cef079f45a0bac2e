// The repair of damaged table files: every row still readable is kept whatever the damage,
// no copy of a file found is ever replaced, a repair killed at any step leaves the rows
// under NAME.DAT, and opening never crashes whatever a table file holds.

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <cstdio>

#include "Archive.h"
#include "ProcessOutput.h"
#include "TestMain.h"
#include "data/Schema.h"
#include "platform/Database.h"
#include "platform/PageReader.h"
#include "platform/Statement.h"

using namespace testing;
using Stage = platform::Database::RepairStage;

namespace {
constexpr int kRows = 4000;
constexpr int kPage = 4096;

QByteArray fileBytes(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

void writeBytes(const QString& path, qint64 at, const QByteArray& bytes) {
  QFile f(path);
  f.open(QIODevice::ReadWrite);
  f.seek(at);
  f.write(bytes);
}

// RICHIESTE with kRows rows of every kind of value, in a program folder of its own.
void fillRequests(Archive& a) {
  Tdm& dm = a.start();
  dm.Database1.startTransaction();
  for (int i = 1; i <= kRows; ++i)
    dm.Database1.exec(
        QString("INSERT INTO RICHIESTE (ID_RICHIEDENTE, ID_DENUNCIA, INDIRIZZO_UBI, ESTREMI_CONTRATTO, "
                "FOGLIO, KW, CONSUMO_ANNUO, DATA_ATTIVAZIONE) VALUES (%1, %2, 'VIA ROMA %1', 'C%1', %3, "
                "%4, %5, '2012-03-%6')")
            .arg(i)
            .arg(i % 9)
            .arg(i % 99999)
            .arg(qint64(i) * 100003)
            .arg(i % 3 ? -i : i)
            .arg(i % 28 + 1, 2, 10, QChar('0')));
  // Rows deleted long ago stay on free pages: a repair must not bring them back.
  dm.Database1.exec("DELETE FROM RICHIESTE WHERE ID_RICHIESTA % 50 = 0");
  dm.Database1.commit();
  a.stop();
}

// Every row of a file's table, by key, as text.
QMap<qint64, QString> rowsOf(const QString& file) {
  QMap<qint64, QString> out;
  sqlite3* db = nullptr;
  sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  {
    platform::Statement st(db, "SELECT * FROM RICHIESTE");
    while (st.step()) {
      QStringList values;
      for (int i = 0; i < st.columnCount(); ++i) values << st.column(i).toString();
      out.insert(st.columnInt(0), values.join('|'));
    }
  }
  sqlite3_close(db);
  return out;
}

// The rows the table's leaf pages hold, page by page.
QMap<int, int> cellsByLeaf(const QString& file) {
  return cellsOfPages(file, "RICHIESTE", "leaf");
}

int count(Tdm& dm) {
  platform::Statement st = dm.Database1.prepare("SELECT count(*) FROM RICHIESTE");
  return st.step() ? int(st.columnInt(0)) : -1;
}

// Child: repairs RICHIESTE of a folder and waits to be killed at the given step.
int repairUntil(const QStringList& args) {
  platform::Database db;
  db.setDirectory(args.value(0));
  db.setSchema(data::currentSchema(), data::olderSchema());
  const int stop = args.value(1).toInt();
  db.repairTable("RICHIESTE", {}, [&](Stage s) {
    if (int(s) != stop) return;
    std::printf("pronto\n");
    std::fflush(stdout);
    testing::holdUntilKilled();
  });
  return 0;
}
VELARO_CHILD("repair-until", repairUntil)
}  // namespace

class RepairTest : public QObject {
  Q_OBJECT
 private slots:
  void damage_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("lossTold");
    QTest::newRow("leaf page of rows") << "leaf" << true;
    QTest::newRow("interior page of the tree") << "interior" << true;
    QTest::newRow("header zeroed") << "header" << false;
    QTest::newRow("first page overwritten") << "page1" << true;
    QTest::newRow("file cut to half") << "cut" << true;
    QTest::newRow("index page") << "index" << false;
  }
  void damage() {
    QFETCH(QString, kind);
    QFETCH(bool, lossTold);
    Archive a;
    fillRequests(a);
    const QString file = a.table("RICHIESTE");
    const QMap<qint64, QString> original = rowsOf(file);
    QCOMPARE(original.size(), kRows - kRows / 50);
    const QMap<int, int> leaves = cellsByLeaf(file);
    // What stays readable, from the page statistics taken before the damage.
    int readable = int(original.size());
    if (kind == "leaf") {
      const int victim = leaves.keys()[leaves.size() / 2];
      readable -= leaves[victim];
      corruptPage(file, victim);
    } else if (kind == "interior") {
      const QList<int> interior = pagesOf(file, "RICHIESTE", "internal");
      QVERIFY(!interior.isEmpty());
      corruptPage(file, interior.first());
    } else if (kind == "header") {
      writeBytes(file, 0, QByteArray(100, '\0'));
    } else if (kind == "page1") {
      corruptPage(file, 1);
    } else if (kind == "cut") {
      const qint64 pages = QFileInfo(file).size() / kPage / 2;
      QFile::resize(file, pages * kPage);
      readable = 0;
      for (auto it = leaves.cbegin(); it != leaves.cend(); ++it)
        if (it.key() <= pages) readable += it.value();
      QVERIFY(readable > 0 && readable < original.size());
    } else if (kind == "index") {
      const QList<int> index = pagesOf(file, "IDX_RICHIEDENTE", "leaf");
      corruptPage(file, index[index.size() / 2]);
    }
    const QByteArray damaged = fileBytes(file);

    Tdm& dm = a.start();
    QVERIFY(dm.ttRICHIESTE.active());
    QCOMPARE(count(dm), readable);
    // The rows kept are the rows that were there, value for value; none deleted comes back.
    const QMap<qint64, QString> kept = rowsOf(file);
    for (auto it = kept.cbegin(); it != kept.cend(); ++it) QCOMPARE(it.value(), original.value(it.key()));
    QCOMPARE(scalarFile(file, "PRAGMA integrity_check").toString(), QString("ok"));
    QCOMPARE(fileBytes(file + ".bak"), damaged);
    const QStringList messages = a.op.messages();
    if (lossTold) {
      QCOMPARE(messages.size(), 1);
      QVERIFY(messages.first().contains(QString("sono state recuperate %1 righe").arg(readable)));
      QVERIFY2(messages.first().contains(QDir::toNativeSeparators(file + ".bak")),
               qPrintable(messages.first()));
    } else {
      QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    }
    // Keys go on from the highest the damaged file had given.
    dm.ttRICHIESTE.append();
    dm.ttRICHIESTE.post();
    QVERIFY(dm.ttRICHIESTE.lastInsertId() > kRows - 1);
    // The status line of the table says what was lost.
    const QString line = dm.tableStatus().value(1).problem;
    QCOMPARE(line.isEmpty(), !lossTold);
  }

  // A second damage and repair keeps the first copy: each repair takes a new name.
  void secondDamageKeepsTheFirstOriginal() {
    Archive a;
    fillRequests(a);
    const QString file = a.table("RICHIESTE");
    const QList<int> leaves = pagesOf(file, "RICHIESTE", "leaf");
    corruptPage(file, leaves[2]);
    const QByteArray first = fileBytes(file);
    a.start();
    a.stop();
    QFile::resize(file, 0);
    a.start();
    a.stop();
    a.folder.writeFile("dati/RICHIESTE.DAT", "non una tabella");
    a.start();
    QCOMPARE(fileBytes(file + ".bak"), first);
    QCOMPARE(fileBytes(a.folder.dataPath() + "RICHIESTE.DAT.2.bak"), QByteArray());
    QCOMPARE(fileBytes(a.folder.dataPath() + "RICHIESTE.DAT.3.bak"), QByteArray("non una tabella"));
  }

  void killedRepair_data() {
    QTest::addColumn<int>("stage");
    QTest::newRow("copying the rows") << int(Stage::Copying);
    QTest::newRow("rows copied") << int(Stage::Copied);
    QTest::newRow("original kept") << int(Stage::Kept);
    QTest::newRow("file replaced") << int(Stage::Replaced);
  }
  void killedRepair() {
    QFETCH(int, stage);
    Archive a;
    fillRequests(a);
    const QString file = a.table("RICHIESTE");
    const QMap<int, int> leaves = cellsByLeaf(file);
    const int victim = leaves.keys()[1];
    corruptPage(file, victim);
    const int readable = kRows - kRows / 50 - leaves[victim];
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--child", "repair-until", a.folder.dataPath(), QString::number(stage)});
    QVERIFY(child.waitForStarted(5000));
    while (!child.canReadLine()) QVERIFY(child.waitForReadyRead(20000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("pronto"));
    // At every step, up to the last rename, the repair holds the archive: another process
    // is refused it.
    QProcess other;
    other.start(QStringLiteral(VELARO_HOLDER_PROGRAM), {a.folder.dataPath()});
    QVERIFY(other.waitForFinished(20000));
    QCOMPARE(other.exitCode(), 3);
    QVERIFY(other.readAllStandardOutput().startsWith("L'archivio è in uso da"));
    child.kill();
    QVERIFY(child.waitForFinished(5000));

    Tdm& dm = a.start();
    QVERIFY(dm.ttRICHIESTE.active());
    QCOMPARE(count(dm), readable);
    QVERIFY(!QFile::exists(file + ".new"));
  }

  // The layout an older repair killed between its two renames left: no table file, the
  // damaged one as .bak, the whole repaired one as .new.
  void olderRepairKilledBetweenItsRenames() {
    Archive a;
    fillRequests(a);
    const QString file = a.table("RICHIESTE");
    QVERIFY(QFile::copy(file, file + ".new"));
    QVERIFY(QFile::rename(file, file + ".bak"));
    Tdm& dm = a.start();
    QCOMPARE(count(dm), kRows - kRows / 50);
    QVERIFY(QFile::exists(file + ".bak"));
    QVERIFY(!QFile::exists(file + ".new"));
  }

  // A table file whose stored CREATE text goes on with statements of its own (SQLite reads
  // only the first when it loads the schema, so the file opens as any other): neither the
  // repair at start nor velaro-cli's runs them. The other files stay byte for byte, no file
  // is written elsewhere, the rows are recovered and the operator learns that the
  // structure was not the program's.
  void storedStatementsNeverRun_data() {
    QTest::addColumn<QString>("tail");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("byCli");
    // %1: another archive's file; %2: a file that must not come to be.
    const QString attach = "; ATTACH '%1' AS x; DELETE FROM x.T; UPDATE x.T SET A = 0";
    const QString vacuum = "; VACUUM INTO '%2'";
    QTest::newRow("attach, damaged, at start") << attach << true << false;
    QTest::newRow("attach, sound pages, at start") << attach << false << false;
    QTest::newRow("attach, velaro-cli ripara") << attach << true << true;
    QTest::newRow("vacuum into, damaged, at start") << vacuum << true << false;
    QTest::newRow("vacuum into, velaro-cli ripara") << vacuum << false << true;
    QTest::newRow("attach in a trigger")
        << "; CREATE TRIGGER t AFTER INSERT ON RICHIESTE BEGIN DELETE FROM RICHIESTE; END" << false << false;
  }
  void storedStatementsNeverRun() {
    QFETCH(QString, tail);
    QFETCH(bool, damaged);
    QFETCH(bool, byCli);
    Archive a;
    fillRequests(a);
    const QString file = a.table("RICHIESTE");
    const QString victim = a.folder.path() + "ALTRO.DAT";
    const QString copy = a.folder.path() + "COPIA.DAT";
    execFile(victim, {"CREATE TABLE T (A)", "INSERT INTO T VALUES (42)"});
    const QByteArray victimBytes = fileBytes(victim);
    const QByteArray registry = fileBytes(a.table("RICHIEDENTI"));
    int readable = kRows - kRows / 50;
    if (tail.contains("TRIGGER")) {
      execFile(file, {"CREATE TRIGGER t AFTER INSERT ON RICHIESTE BEGIN DELETE FROM RICHIESTE; END"});
    } else {
      execFile(file, {"PRAGMA writable_schema = ON",
                      QString("UPDATE sqlite_master SET sql = sql || '%1' WHERE name = 'RICHIESTE'")
                          .arg(QString(tail).replace("%1", victim).replace("%2", copy).replace("'", "''"))});
    }
    if (damaged) {
      const QMap<int, int> leaves = cellsByLeaf(file);
      const int page = leaves.keys()[leaves.size() / 2];
      readable -= leaves[page];
      corruptPage(file, page);
    }
    if (byCli) {
      QProcess cli;
      cli.start(VELARO_PROGRAM_DIR "/velaro-cli", {"--cartella", a.folder.path(), "ripara", "RICHIESTE"});
      QVERIFY(cli.waitForFinished(60000));
      QCOMPARE(cli.exitCode(), 0);
      QCOMPARE(testing::processText(cli.readAllStandardOutput()),
               QString("Tabella RICHIESTE.DAT: Riparata.\n"));
    }
    Tdm& dm = a.start();
    QVERIFY(dm.ttRICHIESTE.active());
    QCOMPARE(count(dm), readable);
    // A row written now stays: no stored trigger takes it away.
    dm.ttRICHIESTE.append();
    dm.ttRICHIESTE.post();
    QCOMPARE(count(dm), readable + 1);
    a.stop();
    QCOMPARE(fileBytes(victim), victimBytes);
    QCOMPARE(fileBytes(a.table("RICHIEDENTI")), registry);
    QVERIFY(!QFileInfo::exists(copy));
    QCOMPARE(scalarFile(file, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%;%' OR type = 'trigger'")
                 .toInt(),
             0);
    if (!byCli) {
      const QString told = a.op.messages().join('\n');
      QVERIFY2(told.contains("non corrisponde a nessuna versione conosciuta") || tail.contains("TRIGGER"),
               qPrintable(told));
    }
  }

  // The rows of a file of an older structure are read as that structure lays them out,
  // whether its stored statement can be read or not.
  void olderStructureRepaired_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<bool>("firstPageLost");
    QTest::newRow("version 1") << 1 << false;
    QTest::newRow("version 2") << 2 << false;
    QTest::newRow("version 2, schema page lost") << 2 << true;
  }
  void olderStructureRepaired() {
    QFETCH(int, major);
    QFETCH(bool, firstPageLost);
    Archive a;
    a.start();
    a.stop();
    const QString file = a.table("RICHIESTE");
    QFile::remove(file);
    const platform::TableDef old = data::richiesteDef(major);
    createTableFile(file, old.createStatements("main"), old.userVersion);
    QStringList rows;
    for (int i = 1; i <= 300; ++i)
      rows << QString(
                  "INSERT INTO RICHIESTE (ID_RICHIESTA, ID_DENUNCIA, INDIRIZZO_UBI) VALUES (%1, 7, 'VIA %1')")
                  .arg(i);
    execFile(file, rows);
    const QMap<int, int> leaves = cellsByLeaf(file);
    int readable = 300;
    if (!firstPageLost) readable -= leaves.last();
    corruptPage(file, firstPageLost ? 1 : leaves.lastKey());
    Tdm& dm = a.start();
    QVERIFY(dm.ttRICHIESTE.active());
    platform::Statement st = dm.Database1.prepare(
        "SELECT count(*), min(ID_RICHIESTA), sum(INDIRIZZO_UBI = 'VIA ' || ID_RICHIESTA) "
        "FROM RICHIESTE WHERE ID_DENUNCIA = 7");
    QVERIFY(st.step());
    QCOMPARE(st.columnInt(0), readable);
    QCOMPARE(st.columnInt(1), 1);
    QCOMPARE(st.columnInt(2), st.columnInt(0));
  }

  void openingNeverCrashes_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("holds");
    QTest::addColumn<bool>("opens");
    QTest::newRow("empty table file") << "DENUNCE.DAT"
                                      << "empty" << true;
    QTest::newRow("text in a table file") << "DENUNCE.DAT"
                                          << "text" << true;
    QTest::newRow("another table's file") << "DENUNCE.DAT"
                                          << "other" << true;
    QTest::newRow("a structure of other fields") << "DENUNCE.DAT"
                                                 << "structure" << true;
    QTest::newRow("a folder") << "DENUNCE.DAT"
                              << "folder" << false;
    QTest::newRow("text in the anchor") << "VELARO.DB"
                                        << "text" << true;
    QTest::newRow("a folder as anchor") << "VELARO.DB"
                                        << "folder" << true;
  }
  void openingNeverCrashes() {
    QFETCH(QString, file);
    QFETCH(QString, holds);
    QFETCH(bool, opens);
    Archive a;
    a.start();
    a.stop();
    const QString path = a.folder.dataPath() + file;
    QFile::remove(path);
    if (holds == "empty") a.folder.writeFile("dati/" + file, {});
    if (holds == "text") a.folder.writeFile("dati/" + file, "[ENTE]\r\nDENOMINAZIONE=prova\r\n");
    if (holds == "other") QFile::copy(a.table("RICHIEDENTI"), path);
    if (holds == "structure")
      execFile(path, {"CREATE TABLE DENUNCE (A TEXT, B TEXT)", "INSERT INTO DENUNCE VALUES ('x', 'y')"});
    if (holds == "folder") QDir().mkpath(path);
    for (int run = 0; run < 2; ++run) {
      Tdm& dm = a.start();
      QCOMPARE(dm.ttDENUNCE.active(), opens);
      QVERIFY(dm.ttRICHIESTE.active() && dm.ttRICHIEDENTI.active() && dm.ttCOMUNI.active());
      if (opens) {
        dm.ttDENUNCE.append();
        dm.ttDENUNCE.setValue("ANNO", 2012);
        dm.ttDENUNCE.post();
      }
      a.stop();
    }
    for (const QString& m : a.op.messages())
      QVERIFY2(!m.contains("database") && !m.contains("unable"), qPrintable(m));
    if (!opens)
      QVERIFY(a.op.messages().first().startsWith("Impossibile aprire la tabella \"DENUNCE.DAT\": "));
  }

  // The pages read by hand give what SQLite gives, value for value, overflow pages and
  // every kind of stored value included.
  void pagesReadAsSqliteReadsThem() {
    TestFolder folder;
    const QString file = folder.dataPath() + "T.DAT";
    QStringList sql = {"CREATE TABLE T (ID INTEGER PRIMARY KEY, A, B, C)"};
    for (int i = 1; i <= 600; ++i)
      sql << QString("INSERT INTO T (A, B, C) VALUES (%1, %2, %3)")
                 .arg(i % 7 == 0 ? "NULL"
                                 : QString::number(qint64(1) << (i % 63)) + " * " + (i % 2 ? "-1" : "1"))
                 .arg(i % 5 == 0 ? QString("x'00ff%1'").arg(i % 256, 2, 16, QChar('0'))
                                 : QString::number(i / 7.0, 'g', 17))
                 .arg(i % 50 == 0 ? QString("'%1'").arg(QString(9000 + i, QChar(u'è')))
                                  : QString("'riga %1'").arg(i));
    execFile(file, sql);
    QMap<qint64, QString> bySqlite, byPages;
    {
      sqlite3* db = nullptr;
      sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
      platform::Statement st(db, "SELECT ID, quote(A), quote(B), quote(C) FROM T");
      while (st.step())
        bySqlite.insert(st.columnInt(0), st.columnText(1) + '|' + st.columnText(2) + '|' + st.columnText(3));
      sqlite3_close(db);
    }
    sqlite3* mem = nullptr;
    sqlite3_open(":memory:", &mem);
    platform::PageReader reader(file);
    const platform::PageScanResult result =
        reader.scan("t", 4, 0, [&](qint64 rowid, const QList<platform::StoredValue>& v) {
          QStringList quoted;
          for (int i = 1; i < 4; ++i) {
            platform::Statement q(mem, "SELECT quote(?)");
            const platform::StoredValue& s = v[i];
            switch (s.type) {
              case platform::StoredValue::Type::Null:
                q.bind(1, QVariant());
                break;
              case platform::StoredValue::Type::Integer:
                q.bind(1, s.integer);
                break;
              case platform::StoredValue::Type::Real:
                q.bind(1, s.real);
                break;
              case platform::StoredValue::Type::Text:
                q.bind(1, QString::fromUtf8(s.bytes, s.size));
                break;
              case platform::StoredValue::Type::Blob:
                quoted << "X'" + QByteArray(s.bytes, s.size).toHex().toUpper() + "'";
                continue;
            }
            q.step();
            quoted << q.columnText(0);
          }
          byPages.insert(rowid, quoted.join('|'));
        });
    sqlite3_close(mem);
    QVERIFY(result.rootFound && result.complete);
    QCOMPARE(result.columns, QStringList({"ID", "A", "B", "C"}));
    QCOMPARE(byPages, bySqlite);
  }

  void tableFilesReadableByTheOwnerOnly() {
#ifdef Q_OS_UNIX
    Archive a;
    a.start();
    a.stop();
    for (const char* t : {"RICHIESTE", "RICHIEDENTI", "DENUNCE"})
      QCOMPARE(QFile::permissions(a.table(t)) & 0x0077, QFileDevice::Permissions());
#endif
  }
};

VELARO_TEST(RepairTest)
#include "RepairTest.moc"
