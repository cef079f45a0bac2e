// velaro-cli on an archive kept on a PostgreSQL server (--archivio, or [ARCHIVIO] of
// VELARO.INI), on a fresh database of the test server.

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QTest>

#include "ProcessOutput.h"
#include "ServerDatabase.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/ServerConnection.h"

using namespace testing;

namespace {
const QStringList kTables = {"DENUNCE", "RICHIESTE", "RICHIEDENTI", "COMUNI", "IMPOSTAZIONI"};

// Every row of a table file, in key order, as the text SQLite gives of each value.
QStringList rowsOfFile(const QString& dataFolder, const QString& table) {
  sqlite3* db = nullptr;
  QStringList rows;
  if (sqlite3_open_v2(QFile::encodeName(dataFolder + table + ".DAT").constData(), &db, SQLITE_OPEN_READONLY,
                      nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {"non apribile"};
  }
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, QString("SELECT * FROM \"%1\" ORDER BY rowid").arg(table).toUtf8().constData(), -1,
                     &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    QStringList values;
    for (int i = 0; i < sqlite3_column_count(s); ++i)
      values << (sqlite3_column_type(s, i) == SQLITE_NULL
                     ? QString("NULL")
                     : QString::number(sqlite3_column_type(s, i)) + ':' +
                           QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i))));
    rows << values.join('|');
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rows;
}

QByteArray digestOfFolder(const QString& folder) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
    QFile f(folder + name);
    f.open(QIODevice::ReadOnly);
    hash.addData(name.toUtf8() + f.readAll());
  }
  return hash.result();
}

// A small archive: declarations, requesters and requests with accents, quotes, NULLs and
// empty dates, a gap in the keys, and a setting.
void fillArchive(const TestFolder& folder) {
  platform::ScriptedOperator op;
  Tdm dm(folder.path(), QDate(2026, 12, 11), op);
  auto& db = dm.Database1;
  db.exec(
      "INSERT INTO \"DENUNCE\".\"DENUNCE\" (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, DATA_CREAZIONE, STATO) "
      "VALUES (2012, 'GAS', 1, 'Denuncia gas', '2013-03-01', 'A'), (2013, 'EE', 2, 'Denuncia EE', '', 'C')");
  db.exec(
      "INSERT INTO \"RICHIEDENTI\".\"RICHIEDENTI\" (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, "
      "PERS_DNASCITA, ID_COMUNE) VALUES ('1', 'RSSMRA80A01H294X', 'ROSSI', 'NICOLÒ', '1980-01-01', 5), "
      "('1', 'XXX', 'D''ANGELO', 'ANNA', '', NULL), ('2', '00112233440', '', '', NULL, 7)");
  db.exec("DELETE FROM \"RICHIEDENTI\".\"RICHIEDENTI\" WHERE PERS_CF = 'XXX'");
  db.exec(
      "INSERT INTO \"RICHIESTE\".\"RICHIESTE\" (ID_DENUNCIA, ID_RICHIEDENTE, COD_UTENTE, DATA_ATTIVAZIONE, "
      "INDIRIZZO_UBI) VALUES (1, 1, 'U1', '2012-05-06', 'VIA ROMA 1; \"SCALA\" B'), (1, 3, 'U2', '', ''), "
      "(2, 1, 'U3', '2013-01-01', 'PIAZZA DUOMO')");
  db.exec("INSERT INTO \"IMPOSTAZIONI\".\"IMPOSTAZIONI\" (CHIAVE, VALORE) VALUES ('PROVA', 'VALORE È')");
}
}  // namespace

class ServerArchiveCliTest : public QObject {
  Q_OBJECT
 private slots:
  // The schema is made on the first opening, the municipalities with it; the files of the
  // program folder are neither made nor locked.
  void opensAndWritesOnTheServer() {
    VELARO_REQUIRE_SERVER(server);
    ServerDatabase db(server.url);
    TestFolder folder(false);
    CliRun r = runCli(folder.path(), {"--archivio", db.url(), "stato"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // The same lines as a fresh archive of files gives.
    TestFolder fresh;
    QCOMPARE(r.out, runCli(fresh.path(), {"stato"}).out);
    QVERIFY(r.lines()[3].startsWith("COMUNI.DAT") && r.lines()[3].contains("8120"));
    QVERIFY(!QFile::exists(folder.dataPath() + "RICHIESTE.DAT"));

    // The same archive named by VELARO.INI; a writing command needs no lock of the folder.
    folder.writeFile("VELARO.INI", "[ARCHIVIO]\r\nSERVER=" + db.url().toUtf8() + "\r\n");
    r = runCli(folder.path(), {"crea-denuncia", "2012", "GAS"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QString("1\n"));
    r = runCli(folder.path(), {"crea-denuncia", "2012", "GAS"});
    QCOMPARE(r.status, 1);
    r = runCli(folder.path(), {"stato"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(r.lines()[0].startsWith("DENUNCE.DAT") && r.lines()[0].contains(" 1 ok"));
    // The INI's archive is left for the one the command line names.
    TestFolder files;
    files.writeFile("VELARO.INI", "[ARCHIVIO]\r\nSERVER=" + db.url().toUtf8() + "\r\n");
    QVERIFY(runCli(files.path(), {"--archivio", db.url(), "stato"}).lines()[0].contains(" 1 ok"));
  }

  // Two operators, each with velaro-cli in a folder of their own, create the same
  // declarations at the same moment: one of each pair is made, the other is told that it is
  // there; the year's numbers stay distinct and no service has two open in a year.
  void operatorsCreatingAtOnce() {
    VELARO_REQUIRE_SERVER(server);
    ServerDatabase db(server.url);
    TestFolder first(false), second(false);
    QCOMPARE(runCli(first.path(), {"--archivio", db.url(), "stato"}).status, 0);
    const QStringList years{"2010", "2011", "2012", "2013"};
    for (const QString& year : years)
      for (const char* tipo : {"EE", "IDR", "GAS"}) {
        const std::vector<CliRun> runs =
            runClis({{first.path(), {"--archivio", db.url(), "crea-denuncia", year, tipo}},
                     {second.path(), {"--archivio", db.url(), "crea-denuncia", year, tipo}}});
        const int made = (runs[0].status == 0) + (runs[1].status == 0);
        QVERIFY2(made == 1, qPrintable(year + ' ' + tipo + ": " + runs[0].err + " / " + runs[1].err));
        for (const CliRun& r : runs) QVERIFY2(r.status == 0 || r.status == 1, qPrintable(r.err));
      }
    platform::ServerConnection check(db.url());
    QCOMPARE(check.scalar("SELECT count(*) FROM denunce").toInt(), 12);
    QCOMPARE(check.scalar("SELECT count(DISTINCT (anno, progressivo)) FROM denunce").toInt(), 12);
    QCOMPARE(check.scalar("SELECT count(DISTINCT (anno, tipo)) FROM denunce WHERE stato = 'A'").toInt(), 12);
    QCOMPARE(check.scalar("SELECT max(progressivo) FROM denunce").toInt(), 3);
  }

  // Two operators import the same year's supply at once, each answering that a new
  // declaration be made beside the open one: each gets a number of its own.
  void operatorsImportingIntoNewDeclarationsAtOnce() {
    VELARO_REQUIRE_SERVER(server);
    ServerDatabase db(server.url);
    TestFolder first(false), second(false);
    const QString supply = QStringLiteral(VELARO_FIXTURES_DIR "/import/fornitura_idr_2010.txt");
    QCOMPARE(runCli(first.path(), {"--archivio", db.url(), "importa", supply}).status, 1);
    for (int round = 0; round < 3; ++round) {
      const std::vector<CliRun> runs =
          runClis({{first.path(), {"--archivio", db.url(), "importa", "--nuova", supply}},
                   {second.path(), {"--archivio", db.url(), "importa", "--nuova", supply}}});
      // Exit 1: the sample has a value that cannot be read; the rest is imported.
      for (const CliRun& r : runs) QVERIFY2(r.status == 1 && r.out.contains("  -> Sì"), qPrintable(r.err));
    }
    platform::ServerConnection check(db.url());
    QCOMPARE(check.scalar("SELECT count(*) FROM denunce").toInt(), 7);
    QCOMPARE(check.scalar("SELECT count(DISTINCT progressivo) FROM denunce").toInt(), 7);
    QCOMPARE(check.scalar("SELECT count(*) FROM richieste").toInt(), 28);
  }

  // A server that cannot be reached is told with its address (never a password) and
  // libpq's reason, and the command fails as for an archive that cannot be opened.
  void unreachableAndMalformed() {
    TestFolder folder(false);
    CliRun r =
        runCli(folder.path(), {"--archivio", "postgresql://velaro:segreto@127.0.0.1:1/archivio", "stato"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(
                 "Impossibile collegarsi all'archivio sul server postgresql://velaro@127.0.0.1:1/archivio"),
             qPrintable(r.err));
    QVERIFY(!r.err.contains("segreto") && !r.out.contains("segreto"));
    r = runCli(folder.path(),
               {"--archivio", "postgresql://127.0.0.1:1/archivio", "crea-denuncia", "2012", "GAS"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("Impossibile collegarsi"));

    r = runCli(folder.path(), {"--archivio", "/srv/archivio", "stato"});
    QCOMPARE(r.status, 2);
    QVERIFY(r.err.contains("L'indirizzo dell'archivio deve iniziare con postgresql://"));
    QCOMPARE(runCli(folder.path(), {"--archivio"}).status, 2);
  }

  // UTENTE= of VELARO.INI is the role the program connects as.
  void roleFromTheIni() {
    VELARO_REQUIRE_SERVER(server);
    ServerDatabase db(server.url);
    TestFolder folder(false);
    folder.writeFile("VELARO.INI",
                     "[ARCHIVIO]\r\nSERVER=" + db.url().toUtf8() + "\r\nUTENTE=ruolo_inesistente\r\n");
    const CliRun r = runCli(folder.path(), {"stato"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("Impossibile collegarsi") && r.err.contains("ruolo_inesistente"),
             qPrintable(r.err));
  }

  // Files to a server and back: every table equal row by row with its keys, the server's
  // key counters past the highest key, the source untouched; a target that is not empty is
  // refused and stays as it was.
  void migraRoundTrip() {
    VELARO_REQUIRE_SERVER(server);
    ServerDatabase db(server.url);
    TestFolder source;
    fillArchive(source);
    const QByteArray before = digestOfFolder(source.dataPath());

    CliRun r = runCli(source.path(), {"migra", source.dataPath(), db.url()});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    const QStringList there = r.lines();
    QCOMPARE(there.size(), kTables.size());
    QVERIFY2(there[0].startsWith("RICHIESTE") && there[0].contains("righe        3 controllo "),
             qPrintable(there[0]));
    QCOMPARE(digestOfFolder(source.dataPath()), before);

    TestFolder back(false);
    r = runCli(source.path(), {"migra", db.url(), back.path() + "copia"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.lines(), there);  // the same counts and sums read back from the server
    for (const QString& table : kTables) {
      const QStringList rows = rowsOfFile(source.dataPath(), table);
      QVERIFY(!rows.isEmpty());
      QCOMPARE(rowsOfFile(back.path() + "copia/", table), rows);
    }
    QVERIFY(QDir(back.path()).entryList({".copia*"}, QDir::AllEntries | QDir::Hidden).isEmpty());

    // The next declaration on the server takes the key after the highest.
    r = runCli(source.path(), {"--archivio", db.url(), "crea-denuncia", "2014", "IDR"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out, QString("3\n"));

    // Targets that are not empty.
    r = runCli(source.path(), {"migra", source.dataPath(), db.url()});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("non è vuoto (tabella RICHIESTE). Migrazione non eseguita."), qPrintable(r.err));
    r = runCli(source.path(), {"migra", db.url(), back.path() + "copia"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("non è vuota. Migrazione non eseguita."));
    QCOMPARE(rowsOfFile(back.path() + "copia/", "DENUNCE").size(), 2);
    QCOMPARE(runCli(source.path(), {"migra", source.dataPath()}).status, 2);
    r = runCli(source.path(), {"migra", back.path() + "manca", back.path() + "altra"});
    QCOMPARE(r.status, 1);
    QVERIFY(!QFile::exists(back.path() + "altra"));
  }

  // A copy that fails half-way leaves the server's database without a table of the archive.
  void migraFailureLeavesNothing() {
    VELARO_REQUIRE_SERVER(server);
    ServerDatabase db(server.url);
    TestFolder source;
    fillArchive(source);
    // A text where the server keeps a number: SQLite took it, the server refuses it.
    {
      platform::ScriptedOperator op;
      Tdm dm(source.path(), QDate(2026, 12, 11), op);
      dm.Database1.exec(
          "UPDATE \"RICHIESTE\".\"RICHIESTE\" SET ID_COMUNE_AMM = 'ROMA' WHERE COD_UTENTE = 'U3'");
    }
    const CliRun r = runCli(source.path(), {"migra", source.dataPath(), db.url()});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.startsWith("Copia dell'archivio non riuscita"), qPrintable(r.err));
    platform::ServerConnection check(db.url());
    for (const QString& table : kTables)
      QVERIFY2(check.scalar("SELECT to_regclass($1)", {table.toLower()}).isNull(), qPrintable(table));
  }

  // "salva" of a server archive writes the tables as the files would hold them; "ripristina"
  // of that zip into another server archive replaces its rows; a damaged zip changes nothing;
  // "ripara" has nothing to do.
  void backupRestoreRepair() {
    VELARO_REQUIRE_SERVER(server);
    ServerDatabase db(server.url);
    TestFolder source;
    fillArchive(source);
    CliRun r = runCli(source.path(), {"migra", source.dataPath(), db.url()});
    QVERIFY2(r.status == 0, qPrintable(r.err));

    TestFolder work(false);
    const QString zip = work.path() + "copia.zip";
    r = runCli(work.path(), {"--archivio", db.url(), "salva", zip});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(QFile::exists(zip));
    // Put back into files, the tables are the source's.
    TestFolder files(false);
    r = runCli(files.path(), {"ripristina", zip, "--si"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    for (const QString& table : kTables)
      QCOMPARE(rowsOfFile(files.dataPath(), table), rowsOfFile(source.dataPath(), table));

    ServerDatabase other(server.url);
    QCOMPARE(runCli(work.path(), {"--archivio", other.url(), "crea-denuncia", "2020", "EE"}).status, 0);
    r = runCli(work.path(), {"--archivio", other.url(), "ripristina", zip, "--si"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    TestFolder back(false);
    r = runCli(work.path(), {"migra", other.url(), back.path() + "dati"});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    for (const QString& table : kTables)
      QCOMPARE(rowsOfFile(back.dataPath(), table), rowsOfFile(source.dataPath(), table));

    work.writeFile("rotto.zip", "PK\x03\x04 non è un archivio");
    r = runCli(work.path(), {"--archivio", other.url(), "ripristina", work.path() + "rotto.zip", "--si"});
    QCOMPARE(r.status, 1);
    r = runCli(work.path(), {"--archivio", other.url(), "stato"});
    QVERIFY(r.lines()[0].contains(" 2 ok") && r.lines()[1].contains(" 3 ok"));

    r = runCli(work.path(), {"--archivio", other.url(), "ripara", "RICHIESTE"});
    QCOMPARE(r.status, 0);
    QVERIFY(r.out.contains("mantiene da sé l'integrità"));
  }
};

VELARO_TEST(ServerArchiveCliTest)
#include "ServerArchiveCliTest.moc"
