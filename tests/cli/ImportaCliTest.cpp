// velaro-cli importa: the log and the final message on standard output, the answer to
// "Denuncia già presente" from the options, and the exit status.

#include <QFileInfo>
#include <QTest>

#include "ProcessOutput.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"

using namespace testing;

namespace {
// The printed lines, without the empty ones, and the exit status.
struct Run {
  int status = -1;
  QStringList out;
};

Run importa(const TestFolder& folder, const QStringList& args) {
  const CliRun r = runCli(folder.path(), QStringList{"importa"} + args);
  return {r.status, r.lines()};
}

// With its drive on Windows: velaro-cli runs from the archive's folder, on another drive.
QString fixture(const char* name) {
  return QFileInfo(QStringLiteral(VELARO_FIXTURES_DIR "/import/") + QLatin1String(name)).absoluteFilePath();
}

int count(const TestFolder& folder, const QString& sql) {
  platform::ScriptedOperator op;
  Tdm dm(folder.path(), QDate(2013, 3, 1), op);
  platform::Statement st = dm.Database1.prepare(sql);
  return st.step() ? int(st.columnInt(0)) : -1;
}
}  // namespace

class ImportaCliTest : public QObject {
  Q_OBJECT
 private slots:
  void importsAndPrintsTheLog() {
    TestFolder folder;
    const Run r = importa(folder, {fixture("fornitura_idr_2010.txt")});
    // The amount of line 6 ("12,50") is no number: imported as empty, counted apart, exit 1.
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out,
             (QStringList{
                 "Codice identificativo della fornitura:NWIDR", "Codice numerico della fornitura:24",
                 "Cod. Fis :00123456789", "Denominazione :ACQUEDOTTO DEL LAZIO S.P.A.",
                 "Comune del domicilio fiscale :VELLETRI", "Provincia del domicilio fiscale :RM",
                 "N. Richieste da importare : 4", "**** Errore alla linea 4 offset 69 (DATA ggmmaaaa)",
                 "**** Errore alla linea 6 offset 342 (NUMERICO)", "***********************************",
                 "Importati 4 su 4 richieste, di cui 1 con valori non letti", "Richieste non Importate: 0",
                 "Importazione terminata con successo", "Importazione terminata con successo."}));
    QCOMPARE(count(folder, "SELECT count(*) FROM RICHIESTE"), 4);
  }

  void openDeclarationOfTheYear_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("declarations");
    QTest::addColumn<int>("requests");
    QTest::newRow("no option: cancel") << QStringList{} << false << "  -> Annulla" << 1 << 4;
    QTest::newRow("--nuova") << QStringList{"--nuova"} << true << "  -> Sì" << 2 << 8;
    QTest::newRow("--aggiungi") << QStringList{"--aggiungi"} << true << "  -> No" << 1 << 8;
  }
  void openDeclarationOfTheYear() {
    QFETCH(QStringList, options);
    QFETCH(bool, imported);
    QFETCH(QString, answer);
    QFETCH(int, declarations);
    QFETCH(int, requests);
    TestFolder folder;
    // The file has an amount that is no number: every import of it ends with status 1.
    QCOMPARE(importa(folder, {fixture("fornitura_idr_2010.txt")}).status, 1);
    const Run r = importa(folder, options + QStringList{fixture("fornitura_idr_2010.txt")});
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.contains("Esiste una denuncia aperta per la fornitura che si sta importando."));
    QVERIFY(r.out.contains(answer));
    QCOMPARE(r.out.last(),
             imported ? QString("Importazione terminata con successo.") : QString("Importazione Annullata."));
    QCOMPARE(count(folder, "SELECT count(*) FROM DENUNCE"), declarations);
    QCOMPARE(count(folder, "SELECT count(*) FROM RICHIESTE"), requests);
  }

  void refusedOrFailed_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("last");
    QTest::newRow("header only") << fixture("solo_testata.txt")
                                 << QStringList{"Il file non contiene richieste da importare",
                                                "File non accettato.Controllare le linee"};
    QTest::newRow("other supply") << fixture("fornitura_gas.txt")
                                  << QStringList{" Importazione annullata.", "Importazione annullata",
                                                 "Importazione Annullata."};
    QTest::newRow("no such file") << fixture("manca.txt")
                                  << QStringList{"Il file " + fixture("manca.txt") + " non esiste."};
  }
  void refusedOrFailed() {
    QFETCH(QString, file);
    QFETCH(QStringList, last);
    TestFolder folder;
    const Run r = importa(folder, {file});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out.mid(r.out.size() - last.size()), last);
  }

  void wrongArguments_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no file") << QStringList{};
    QTest::newRow("both answers") << QStringList{"--nuova", "--aggiungi", fixture("fornitura_idr_2010.txt")};
    QTest::newRow("unknown option") << QStringList{"--si", fixture("fornitura_idr_2010.txt")};
    QTest::newRow("two files") << QStringList{fixture("fornitura_idr_2010.txt"),
                                              fixture("fornitura_gas.txt")};
  }
  void wrongArguments() {
    QFETCH(QStringList, args);
    TestFolder folder;
    const Run r = importa(folder, args);
    QCOMPARE(r.status, 2);
    QVERIFY(r.out.isEmpty());
  }
};

VELARO_TEST(ImportaCliTest)
#include "ImportaCliTest.moc"
