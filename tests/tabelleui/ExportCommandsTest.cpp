// "Esporta in un foglio di calcolo..." of the declaration window, the registry and the
// check before sending: the file the operator names, read back.

#include <QTest>

#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "tabelle/Reader.h"
#include "tabelle/ui/ExportCommands.h"
#include "verifica/VerificaInvio.h"

namespace {
// Opens a written file with the reader that imports use, and gives each row as the text of its
// cells joined by '|'. If the file cannot be opened, the reader's error is the only line, so any
// comparison fails and shows it.
QStringList readBack(const QString& path) {
  QString error;
  auto reader = tabelle::openTable(path, {}, &error);
  if (!reader) return {error};
  QStringList out;
  tabelle::Row row;
  int n = 0;
  while (reader->next(row, n)) {
    QStringList cells;
    for (const tabelle::Cell& c : row) cells << c.text;
    out << cells.join('|');
  }
  return out;
}

// Every text shown to the operator, one per line, so messages can be checked with contains.
QString said(const platform::ScriptedOperator& op) {
  QStringList texts;
  for (const platform::Prompt& p : op.log()) texts << p.text;
  return texts.join('\n');
}
}  // namespace

class ExportCommandsTest : public QObject {
  Q_OBJECT
 private slots:
  // Both file kinds must read back as the same rows.
  void lists_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << "elenco.xlsx";
    QTest::newRow("csv") << "elenco.csv";
  }
  // All three exports use the same file name. Each read-back has a header and one row, so each
  // export replaces the file rather than adding to it.
  void lists() {
    QFETCH(QString, file);
    testing::TestFolder folder;
    platform::ScriptedOperator op;
    Tdm dm(folder.path(), QDate(2025, 4, 10), op);
    dm.Database1.exec("INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, STATO) VALUES (2024, 'EE', 1, 'A')");
    dm.Database1.exec(
        "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, AZ_DENOMINAZIONE) VALUES "
        "('A', '01234567890', 'DITTA SRL')");
    dm.Database1.exec(
        "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, COD_UTENTE, DATA_ATTIVAZIONE, KW) "
        "VALUES (1, 1, 'IT001', '2024-05-06', 1500)");

    op.answerSave(folder.file(file));
    tabelle::ui::esportaDenuncia(dm, op, 1);
    QStringList rows = readBack(folder.file(file));
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows[0].startsWith("Tipo richiedente|Codice fiscale|"));
    // The activation date stored as 2024-05-06 is written day first, as 06/05/2024.
    QVERIFY2(rows[1].contains("|IT001|") && rows[1].contains("|06/05/2024|") && rows[1].contains("|1500"),
             qPrintable(rows[1]));

    op.answerSave(folder.file(file));
    tabelle::ui::esportaRichiedenti(dm, op);
    rows = readBack(folder.file(file));
    QCOMPARE(rows.size(), 2);
    QVERIFY(rows[1].startsWith("A|01234567890|"));

    verifica::EsitoVerifica esito;
    // The finding is given with its fields in one order, and the row must put them in the header's
    // order, with the severity in capitals.
    esito.constatazioni.append(
        {verifica::Gravita::Errore, 1, "COD_UTENTE", "Codice utenza mancante", "R3", "DITTA SRL", false, ""});
    op.answerSave(folder.file(file));
    tabelle::ui::esportaVerifica(op, esito);
    QCOMPARE(readBack(folder.file(file)),
             QStringList({"Gravità|Richiesta|Titolare|Campo|Messaggio|Regola",
                          "ERRORE|1|DITTA SRL|COD_UTENTE|Codice utenza mancante|R3"}));
    QVERIFY(said(op).contains("Elenco esportato in"));
  }

  // A folder that cannot be written: told, nothing left behind.
  void failure() {
    testing::TestFolder folder;
    platform::ScriptedOperator op;
    Tdm dm(folder.path(), QDate(2025, 4, 10), op);
    // The subfolder manca does not exist, so the save cannot succeed; the last check makes sure
    // the export did not create it.
    op.answerSave(folder.file("manca/elenco.xlsx"));
    tabelle::ui::esportaRichiedenti(dm, op);
    QVERIFY2(said(op).contains("Esportazione non riuscita"), qPrintable(said(op)));
    QVERIFY(!QFile::exists(folder.file("manca")));
  }
};

VELARO_TEST(ExportCommandsTest)
#include "ExportCommandsTest.moc"
