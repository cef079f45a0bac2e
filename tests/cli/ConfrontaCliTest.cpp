// velaro-cli confronta: one CSV line per finding, the summary per kind, the exit status
// scripts rely on (0 none, 1 findings, 2 a command line that names no comparison).

#include <QDate>
#include <QTest>

#include "ProcessOutput.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"

using namespace testing;

namespace {
using Run = testing::CliRun;

Run cli(const TestFolder& folder, const QStringList& args) {
  return runCli(folder.path(), args);
}

QString totali(int nuova, int mancante, int titolare, int catasto, int importo, int mesi) {
  return QString(
             "Totale NUOVA: %1\nTotale MANCANTE: %2\nTotale TITOLARE: %3\nTotale CATASTO: %4\n"
             "Totale IMPORTO: %5\nTotale MESI: %6\n")
      .arg(nuova)
      .arg(mancante)
      .arg(titolare)
      .arg(catasto)
      .arg(importo)
      .arg(mesi);
}
}  // namespace

class ConfrontaCliTest : public QObject {
  Q_OBJECT
 private slots:
  void confronta() {
    TestFolder folder;
    {
      platform::ScriptedOperator op;
      Tdm dm(folder.path(), QDate(2026, 12, 12), op);
      platform::Database& db = dm.Database1;
      // 1: water 2011; 2: water 2012 (the same contracts, changed); 3: gas 2012; 4: water 2012 again,
      // equal to 2.
      db.exec(
          "INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, STATO) VALUES "
          "(2011, 'IDR', 1, 'Distinta n. 1 / 2011', 'T'), (2012, 'IDR', 1, 'Distinta n. 1 / 2012', 'A'), "
          "(2012, 'GAS', 2, 'Distinta n. 2 / 2012', 'A'), (2010, 'EE', 1, 'Distinta n. 1 / 2010', 'T')");
      db.exec(
          "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME) VALUES "
          "('P', 'RSSMRA80A01H501U', 'ROSSI'), ('P', 'VRDNNA71D52H501X', 'VERDI')");
      db.exec(
          "INSERT INTO RICHIESTE (ID_RICHIESTA, ID_DENUNCIA, ID_RICHIEDENTE, ESTREMI_CONTRATTO, FOGLIO, "
          "MESI_FATT, CONSUMO_ANNUO) VALUES "
          "(1, 1, 1, 'A;1', 5, 12, 100), (2, 1, 1, 'B', 5, 12, 100), (3, 1, 2, 'C', 5, 12, 100), "
          "(11, 2, 2, 'A;1', 5, 12, 100), (13, 2, 2, 'C', 5, 12, 350), (14, 2, 1, 'D', 5, 12, 100)");
    }
    Run r = cli(folder, {"confronta", "2"});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out,
             "NUOVA;;14;RSSMRA80A01H501U;D;non presente nella denuncia precedente\n"
             "MANCANTE;2;;RSSMRA80A01H501U;B;non presente in questa denuncia\n"
             "TITOLARE;1;11;VRDNNA71D52H501X;\"A;1\";titolare da RSSMRA80A01H501U a VRDNNA71D52H501X\n" +
                 totali(1, 1, 1, 0, 0, 0));
    // The factor of the command line: 3.5 times is beyond 3.
    r = cli(folder, {"confronta", "2", "1", "--fattore", "3"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.contains("IMPORTO;3;13;VRDNNA71D52H501X;C;importo da 100 a 350 (3,5 volte)\n"));
    QVERIFY(r.out.endsWith(totali(1, 1, 1, 0, 1, 0)));
    // Command lines that name no comparison: the same declaration twice, another service's,
    // the first of its service, one not in the archive, options wrong.
    const QList<QStringList> bad = {{"confronta"},
                                    {"confronta", "uno"},
                                    {"confronta", "2", "1", "3"},
                                    {"confronta", "2", "--fattore"},
                                    {"confronta", "2", "--fattore", "0,5"},
                                    {"confronta", "2", "--fattore", "3", "--fattore", "4"},
                                    {"confronta", "2", "--tutto"},
                                    {"confronta", "99"},
                                    {"confronta", "2", "3"},
                                    {"confronta", "2", "2"},
                                    {"confronta", "1"}};
    for (const QStringList& args : bad) {
      r = cli(folder, args);
      QVERIFY2(r.status == 2, qPrintable(args.join(' ') + " -> " + QString::number(r.status)));
      QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    }
    QVERIFY(cli(folder, {"confronta", "99"}).err.contains("Denuncia 99 non trovata nell'archivio"));
    QVERIFY(
        cli(folder, {"confronta", "1"})
            .err.contains("Nessuna denuncia di Servizi Idrici anteriore al 2011 con cui confrontare la 1"));
    QVERIFY(cli(folder, {"confronta", "2", "--fattore", "0,5"}).err.contains("Fattore non valido: 0,5"));
  }

  // Equal declarations give nothing, and the exit status says so.
  void uguali() {
    TestFolder folder;
    {
      platform::ScriptedOperator op;
      Tdm dm(folder.path(), QDate(2026, 12, 12), op);
      platform::Database& db = dm.Database1;
      db.exec(
          "INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, STATO) VALUES "
          "(2010, 'EE', 1, 'Distinta n. 1 / 2010', 'T'), (2011, 'EE', 1, 'Distinta n. 1 / 2011', 'A')");
      db.exec(
          "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, COD_UTENTE, MESI_FATT, KW) VALUES "
          "(1, 1, 'IT001', 12, 900), (2, 1, 'IT001', 12, 900)");
    }
    const Run r = cli(folder, {"confronta", "2"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, totali(0, 0, 0, 0, 0, 0));
  }
};

VELARO_TEST(ConfrontaCliTest)
#include "ConfrontaCliTest.moc"
