// The window "Importazione da foglio di calcolo" driven as the operator does: file, sheet,
// mapping corrected by hand, declaration, check, import, summary, refused rows saved.
// With VELARO_SCREENS set to a folder, every step is saved there as a picture.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "tabelle/Reader.h"
#include "tabelle/ui/wImportaTabella.h"

using tabelle::ui::TwizImportaTabella;

namespace {
// Saves a picture of the window only when VELARO_SCREENS names a folder; otherwise it does
// nothing, so the test runs the same without it.
void shot(QWidget& w, const char* name) {
  const QString dir = qEnvironmentVariable("VELARO_SCREENS");
  if (!dir.isEmpty()) w.grab().save(dir + '/' + QLatin1String(name) + ".png");
}

// First column of the first row, or a null QVariant when the query returns no row.
QVariant scalar(Tdm& dm, const QString& sql) {
  platform::Statement st = dm.Database1.prepare(sql);
  return st.step() ? st.column(0) : QVariant();
}

// The billing list as an operator gets it: its own column names, one the guess cannot
// know ("Rif. contratto"), a bad row.
const QByteArray kList =
    "Codice fiscale;Cognome;Nome;Comune del domicilio fiscale;Rif. contratto;Tipo contratto;Data attivazione;"
    "Tipologia di utenza;Indirizzo;Comune catastale;Importo\n"
    "RSSMRA80A01H501U;Rossi;Mario;ROMA;C-1;1;15/03/2020;1;Via Roma 1;H501;10,50\n"
    "VRDLGU75B02F205Z;Verdi;Luigi;MILANO;C-2;1;01/02/2021;1;Via Milano 2;F205;20\n"
    "BNCLRA85M41F205X;Bianchi;Laura;MILANO;C-3;1;31/02/2021;1;Via Po 3;F205;30\n";
}  // namespace

class WizardTest : public QObject {
  Q_OBJECT
 private slots:
  void importFromList() {
    testing::TestFolder folder;
    folder.writeFile("utenze.csv", kList);
    platform::ScriptedOperator op;
    Tdm dm(folder.path(), QDate(2025, 4, 10), op);
    TwizImportaTabella w(dm, op);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    w.findChild<QLineEdit*>("edFile")->setText(folder.file("utenze.csv"));
    shot(w, "1-file");
    w.next();
    QCOMPARE(w.currentId(), int(TwizImportaTabella::kSheet));
    auto* preview = w.findChild<QTableWidget*>("gridPreview");
    // The sheet page shows data rows only: three, without the header row, with Rif. contratto in
    // column 4.
    QCOMPARE(preview->rowCount(), 3);
    QCOMPARE(preview->item(0, 4)->text(), QStringLiteral("C-1"));
    shot(w, "2-foglio");

    w.next();
    QCOMPARE(w.currentId(), int(TwizImportaTabella::kMapping));
    // The guess places Codice fiscale at column 0 but cannot place Rif. contratto, so
    // ESTREMI_CONTRATTO is left out and named in lbMancanti.
    QCOMPARE(w.mapping().value("PERS_CF", -1), 0);
    QVERIFY(!w.mapping().contains("ESTREMI_CONTRATTO"));
    auto* lbMancanti = w.findChild<QLabel*>("lbMancanti");
    shot(w, "3-mappatura");
    QVERIFY(lbMancanti->text().contains("Estremi del contratto"));
    // The operator gives the contract's column by hand.
    auto* grid = w.findChild<QTableWidget*>("gridMapping");
    int row = 0;
    while (!grid->item(row, 0)->text().contains("ESTREMI_CONTRATTO")) ++row;
    // Index 5 of the combo selects the column whose values the grid then shows as the sample C-1 |
    // C-2 | C-3, and choosing it takes the field off the missing list.
    static_cast<QComboBox*>(grid->cellWidget(row, 1))->setCurrentIndex(5);
    QCOMPARE(grid->item(row, 2)->text(), QStringLiteral("C-1 | C-2 | C-3"));
    QVERIFY(!lbMancanti->text().contains("Estremi del contratto"));

    w.next();
    QCOMPARE(w.currentId(), int(TwizImportaTabella::kDenuncia));
    auto* servizio = w.findChild<QComboBox*>("cbServizio");
    // With GAS chosen and Nuova denuncia left selected, the import makes a new declaration,
    // checked at the end as GAS2024.
    servizio->setCurrentIndex(servizio->findData(QStringLiteral("GAS")));
    QCOMPARE(w.findChild<QComboBox*>("cbDenuncia")->currentText(), QStringLiteral("Nuova denuncia"));
    shot(w, "4-denuncia");

    w.next();
    QCOMPARE(w.currentId(), int(TwizImportaTabella::kCheck));
    // The check finishes some time after the page opens, so QTRY keeps the event loop running
    // until the commit button is enabled, for up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(w.button(QWizard::CommitButton)->isEnabled(), 30000);
    shot(w, "5-controllo");
    // The third row's 31/02/2021 makes it the one row refused, and the other two pass.
    QCOMPARE(w.checkOutcome().importate, 2);
    QCOMPARE(w.checkOutcome().scartate, 1);
    auto* findings = w.findChild<QTableWidget*>("gridFindings");
    QVERIFY(findings->rowCount() >= 2);
    QCOMPARE(scalar(dm, "SELECT count(*) FROM RICHIESTE").toInt(), 0);  // the check wrote nothing

    w.next();
    QCOMPARE(w.currentId(), int(TwizImportaTabella::kImport));
    // The same wait, this time for the import to finish. The summary then counts two new requests,
    // two new holders and the one refused row.
    QTRY_VERIFY_WITH_TIMEOUT(w.button(QWizard::FinishButton)->isEnabled(), 30000);
    shot(w, "6-riepilogo");
    const QString summary = w.findChild<QLabel*>("lbImport")->text();
    QVERIFY2(summary.contains("Richieste aggiunte: 2") && summary.contains("Richiedenti nuovi: 2") &&
                 summary.contains("Righe scartate: 1"),
             qPrintable(summary));
    QCOMPARE(scalar(dm, "SELECT count(*) FROM RICHIESTE").toInt(), 2);
    // The contract column chosen by hand reached the archive, and only for the two imported rows.
    QCOMPARE(scalar(dm, "SELECT group_concat(ESTREMI_CONTRATTO) FROM RICHIESTE").toString(),
             QStringLiteral("C-1,C-2"));
    QCOMPARE(scalar(dm, "SELECT TIPO || ANNO FROM DENUNCE").toString(), QStringLiteral("GAS2024"));

    op.answerSave(folder.file("scartate.xlsx"));
    w.findChild<QPushButton*>("btnScarti")->click();
    QString error;
    auto reader = tabelle::openTable(folder.file("scartate.xlsx"), {}, &error);
    QVERIFY2(reader, qPrintable(error));
    tabelle::Row r;
    int n = 0;
    // The first row read is the header and the second is the refused row. Its column 4 holds the
    // contract C-3, and an added last column holds the reason.
    QVERIFY(reader->next(r, n) && reader->next(r, n));
    QCOMPARE(r[4].text, QStringLiteral("C-3"));
    QCOMPARE(r.last().text, QStringLiteral("Data non valida"));
    w.button(QWizard::FinishButton)->click();
  }
};

VELARO_TEST(WizardTest)
#include "WizardTest.moc"
