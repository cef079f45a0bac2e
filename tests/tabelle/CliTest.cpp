// velaro-cli importa-tabella, esporta and esporta-richiedenti as scripts use them: the
// lines printed, the summary, the exit status.

#include <QProcess>
#include <QTest>

#include "ProcessOutput.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "platform/ArchiveLock.h"
#include "tabelle/Reader.h"

using testing::TestFolder;

namespace {
struct Run {
  int status = -1;
  QStringList out;
  QString err;
};

// Runs velaro-cli with `--cartella` set to the test folder, placed before the caller's arguments,
// and with that folder as the working directory. If it has not finished after 60 seconds, the
// process is killed and given 5 more seconds, and the default Run is returned. Its status of -1
// then fails the status check instead of leaving the test hanging.
Run cli(const TestFolder& folder, const QStringList& args) {
  QProcess p;
  p.setProgram(QStringLiteral(VELARO_PROGRAM_DIR "/velaro-cli"));
  p.setArguments(QStringList{"--cartella", folder.path()} + args);
  p.setWorkingDirectory(folder.path());
  p.start();
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished(5000);
    return {};
  }
  // A crash gives -1 rather than an exit code, so it can never match an expected status. Empty
  // output lines are dropped before comparing.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          testing::processText(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
          testing::processText(p.readAllStandardError())};
}

// Two rows for the same person. Counting the header as row 1, row 2 has Importo 10,50 and row 3
// has Tipologia di utenza 7; the expected messages below rely on these row numbers.
const QByteArray kTable =
    "Codice fiscale;Cognome;Nome;Comune del domicilio fiscale;Estremi del contratto;Tipologia contratto;"
    "Data attivazione;Tipologia di utenza;Indirizzo;Comune catastale;Importo\n"
    "RSSMRA80A01H501U;Rossi;Mario;ROMA;C-1;1;15/03/2020;1;Via Roma 1;H501;10,50\n"
    "RSSMRA80A01H501U;Rossi;Mario;ROMA;C-2;1;15/03/2020;7;Via Roma 2;H501;10\n";
}  // namespace

class CliTest : public QObject {
  Q_OBJECT
 private slots:
  void importa_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("mapping");
    QTest::addColumn<int>("status");
    // The listed lines need not be adjacent in the output, but they must appear in this order.
    QTest::addColumn<QStringList>("lines");  // each printed, in this order
    QTest::addColumn<int>("requests");       // in the archive afterwards
    const QStringList base = {"importa-tabella", "tabella.csv", "--servizio", "gas", "--anno", "2024"};
    const QString rounded = "2;Importo;10,50;Importo arrotondato all'euro";
    const QString refused = "3;Tipologia di utenza;7;Valore non ammesso";
    // Row 2 is imported with a rounding note and row 3 is refused, so one row is refused, the exit
    // status is 1 and one request is stored.
    QTest::newRow("some refused") << base << QByteArray() << 1
                                  << QStringList{"Mappatura: PERS_CF = Codice fiscale", rounded, refused,
                                                 "Importate: 1; scartate: 1; richiedenti nuovi: 1"}
                                  << 1;
    // `--prova` reports the same outcome but leaves no request in the archive.
    QTest::newRow("trial") << base + QStringList{"--prova"} << QByteArray() << 1
                           << QStringList{rounded, refused, "Importate: 1; scartate: 1; richiedenti nuovi: 1"}
                           << 0;
    // A mapping that leaves out a column the request dialog requires: every row refused,
    // the field named where there is no column.
    QTest::newRow("mapping file")
        << base + QStringList{"--mappa", "mappa.json"}
        << QByteArray(R"({"PERS_CF": "A", "PERS_COGNOME": "Cognome", "PERS_NOME": "C",
                                       "ID_COMUNE_FISCALE": "D", "ESTREMI_CONTRATTO": "E", "TIPO_CONTRATTO": "F",
                                       "DATA_ATTIVAZIONE": "G", "INDIRIZZO_UBI": "I", "ID_COMUNE_CAT": "J"})")
        << 1
        << QStringList{"2;TIPOLOGIA_UTENZA;;Dato mancante o non valido: Tipologia utenza",
                       "Importate: 0; scartate: 2; richiedenti nuovi: 0"}
        << 0;
    // Argument and mapping errors give status 2 and print no import lines.
    QTest::newRow("bad mapping") << base + QStringList{"--mappa", "mappa.json"}
                                 << QByteArray(R"({"XX": "A"})") << 2 << QStringList{} << 0;
    QTest::newRow("no service") << QStringList{"importa-tabella", "tabella.csv", "--anno", "2024"}
                                << QByteArray() << 2 << QStringList{} << 0;
    QTest::newRow("bad duplicates") << base + QStringList{"--duplicati", "forse"} << QByteArray() << 2
                                    << QStringList{} << 0;
    QTest::newRow("unknown option") << base + QStringList{"--tutto"} << QByteArray() << 2 << QStringList{}
                                    << 0;
    // A missing input file gives status 1, not the status 2 of a bad command line.
    QTest::newRow("missing file") << QStringList{"importa-tabella", "altro.csv", "--servizio", "EE",
                                                 "--anno",          "2024"}
                                  << QByteArray() << 1 << QStringList{} << 0;
  }
  void importa() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, mapping);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QFETCH(int, requests);
    TestFolder folder;
    folder.writeFile("tabella.csv", kTable);
    if (!mapping.isEmpty()) folder.writeFile("mappa.json", mapping);
    const Run r = cli(folder, args);
    QCOMPARE(r.status, status);
    int at = 0;
    for (const QString& line : lines) {
      // Each search starts just past the previous match: a line found at index 3 means the next
      // one is looked for from index 4.
      const int found = int(r.out.indexOf(line, at));
      QVERIFY2(found >= 0, qPrintable(line + "\n--- printed:\n" + r.out.join('\n') + r.err));
      at = found + 1;
    }
    // Only the "bad mapping" row has both status 2 and `--mappa`, so only it checks the
    // unknown-field message.
    if (status == 2 && args.contains("--mappa"))
      QVERIFY(r.err.contains("Campo sconosciuto nella mappatura: XX"));
    // Exporting the applicants must succeed after every case, even after a failed import.
    const Run exported = cli(folder, {"esporta-richiedenti", "richiedenti.csv"});
    QCOMPARE(exported.status, 0);
    if (requests == 0) return;
    // The reported export count must equal the number of requests the row expects in the archive.
    const Run e = cli(folder, {"esporta", "1", "denuncia.xlsx"});
    QCOMPARE(e.status, 0);
    QCOMPARE(e.out, QStringList{QStringLiteral("Richieste esportate: %1").arg(requests)});
  }

  // The refused rows, on request, in a file that imports again once mended; every row in:
  // exit 0, and the same rows again are duplicates, skipped.
  void scartiAndDuplicates() {
    TestFolder folder;
    folder.writeFile("tabella.csv", kTable);
    Run r = cli(folder, {"importa-tabella", "tabella.csv", "--servizio", "GAS", "--anno", "2024", "--scarti",
                         "scarti.csv"});
    QCOMPARE(r.status, 1);
    QByteArray scarti = folder.readFile("scarti.csv");
    // The refused-rows file starts with a UTF-8 byte order mark, ends lines with CRLF and adds a
    // Motivo column holding the reason.
    QVERIFY(scarti.startsWith("\xEF\xBB\xBF"));
    QVERIFY2(scarti.contains(";Motivo\r\n") && scarti.contains(";Valore non ammesso\r\n"),
             scarti.constData());
    // Changing the refused utenza value 7 to 2 makes the row acceptable, so it can be imported
    // again.
    scarti.replace(";7;Via Roma 2", ";2;Via Roma 2");
    folder.writeFile("scarti.csv", scarti);
    r = cli(folder, {"importa-tabella", "scarti.csv", "--servizio", "GAS", "--anno", "2024"});
    QCOMPARE(r.status, 0);
    // "richiedenti nuovi: 0" because the first run already created the person.
    QVERIFY2(r.out.contains("Importate: 1; scartate: 0; richiedenti nuovi: 0"), qPrintable(r.out.join('\n')));
    r = cli(folder, {"importa-tabella", "scarti.csv", "--servizio", "GAS", "--anno", "2024"});
    QCOMPARE(r.status, 0);
    // Importing the same file a second time reports the row as already present and skips it;
    // skipped rows are not counted as refused, so the exit status stays 0.
    QVERIFY(r.out.contains("2;;C-2;Richiesta già presente nella denuncia: saltata"));
    QVERIFY(r.out.contains("Importate: 0; scartate: 0; richiedenti nuovi: 0"));
  }

  // Another program holding the archive: exit 3, nothing imported.
  void archiveInUse() {
    TestFolder folder;
    folder.writeFile("tabella.csv", kTable);
    // This run only creates the archive, so there is a RICHIESTE.DAT to compare against.
    QCOMPARE(cli(folder, {"esporta-richiedenti", "r.csv"}).status, 0);  // the archive exists
    const QByteArray before = folder.readFile("dati/RICHIESTE.DAT");
    // The lock is taken by the test process itself, standing in for another program.
    platform::ArchiveLock other(folder.dataPath());
    QVERIFY(other.tryLock());
    const Run r = cli(folder, {"importa-tabella", "tabella.csv", "--servizio", "GAS", "--anno", "2024"});
    // The lock is released right after the run, before the checks that could end the test.
    other.unlock();
    QCOMPARE(folder.readFile("dati/RICHIESTE.DAT"), before);
    QCOMPARE(r.status, 3);
    QVERIFY(!r.out.join('\n').contains("Importate:"));
  }
};

VELARO_TEST(CliTest)
#include "CliTest.moc"
