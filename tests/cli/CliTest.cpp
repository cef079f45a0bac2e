// velaro-cli as scripts use it: output, messages on standard error, exit status.

#include "TestFolder.h"
#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTest>

using namespace testing;

namespace {
struct Run {
  int status = -1;
  QString out;
  QString err;
};

Run cli(const TestFolder& folder, const QStringList& args) {
  QProcess p;
  p.setProgram(QStringLiteral(VELARO_PROGRAM_DIR "/velaro-cli"));
  p.setArguments(QStringList{"--cartella", folder.path()} + args);
  p.start();
  p.waitForFinished(60000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

void configureEnte(const TestFolder& folder) {
  folder.writeFile("VELARO.INI",
                   "[ENTE]\nDENOMINAZIONE=COMUNE DI PROVA\nCITTA=ROMA\nPROVINCIA=RM\nCODICEFISCALE=00112233445\n"
                   "[ESEG]\nPRIMAESECUZIONE=0\n");
}
}  // namespace

class CliTest : public QObject {
  Q_OBJECT
 private slots:
  void stato() {
    TestFolder folder;
    const Run r = cli(folder, {"stato"});
    QCOMPARE(r.status, 0);
    const QStringList lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[1].startsWith("RICHIESTE.DAT"));
    QVERIFY(lines[1].contains("versione 3.0"));
    QVERIFY(lines[3].contains("8120"));
    for (const QString& l : lines) QVERIFY(l.endsWith(" ok"));
    // Closed as the program closes: the configuration file is there.
    QVERIFY(folder.readFile("VELARO.INI").contains("PRIMAESECUZIONE=0"));
    // The full check on request gives the same answer on a sound archive.
    const Run full = cli(folder, {"stato", "--completo"});
    QCOMPARE(full.status, 0);
    QCOMPARE(full.out, r.out);
    QCOMPARE(cli(folder, {"stato", "--tutto"}).status, 2);
  }

  void declarationAndFile() {
    TestFolder folder;
    Run r = cli(folder, {"crea-denuncia", "2012", "GAS"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QString("1\n"));
    r = cli(folder, {"crea-denuncia", "2012", "GAS"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("Operazione annullata. E' probabile che esiste una trasmissione ancora aperta per l'anno 2012"));

    r = cli(folder, {"scrivi-file", "1", "--tipo-comunicazione", "3"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("Codice Fiscale Ente non valido"));
    configureEnte(folder);
    r = cli(folder, {"scrivi-file", "1"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("Scegliere un tipo di comunicazione"));
    r = cli(folder, {"scrivi-file", "1", "--tipo-comunicazione", "3", "--intermediario", "RSSMRA80A01H501U", "--impegno",
                     "1", "--caf", "1x", "--data-impegno", "01/02/2013"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("Codice CAF: deve essere numerico"));
    r = cli(folder, {"scrivi-file", "1", "--tipo-comunicazione", "3"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out.trimmed(), folder.path() + "Trasmissioni/VLR_GAS_2012_1.txt");
    QCOMPARE(folder.readFile("Trasmissioni/VLR_GAS_2012_1.txt").size(), 2 * 1800);
    r = cli(folder, {"scrivi-file", "7", "--tipo-comunicazione", "3"});
    QCOMPARE(r.status, 1);
  }

  void wrongArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"ripara-tutto"};
    QTest::newRow("service") << QStringList{"crea-denuncia", "2012", "ACQUA"};
    QTest::newRow("year") << QStringList{"crea-denuncia", "duemila", "EE"};
    QTest::newRow("file without id") << QStringList{"scrivi-file"};
    QTest::newRow("type") << QStringList{"scrivi-file", "1", "--tipo-comunicazione", "5"};
    QTest::newRow("date") << QStringList{"scrivi-file", "1", "--data-impegno", "2013-02-01"};
    QTest::newRow("option") << QStringList{"scrivi-file", "1", "--forza"};
    QTest::newRow("codice fiscale") << QStringList{"codice-fiscale", "ROSSI", "MARIO"};
  }
  void wrongArguments() {
    QFETCH(QStringList, args);
    TestFolder folder;
    QCOMPARE(cli(folder, args).status, 2);
    QVERIFY(!QFile::exists(folder.file("VELARO.INI")));
  }

  void codiceFiscale() {
    TestFolder folder;
    Run r = cli(folder, {"codice-fiscale", "ROSSI", "MARIA", "F", "15/06/75", "F205"});
    QCOMPARE(r.out, QString("RSSMRA75H55F205I\n"));
    r = cli(folder, {"codice-fiscale", "ROSSI", "MARIA", "F", "00/00/00", "F205"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QString("\n"));
  }
};

VELARO_TEST(CliTest)
#include "CliTest.moc"
