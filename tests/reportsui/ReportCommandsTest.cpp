// The print commands of the data module: which template, which rows, which variables, and
// what the operator sees when something is missing.

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "GuiHelpers.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "reports/Stampe.h"

using namespace testing;

namespace {
// Archive copies these templates into its folder, so each test prints from its own copies and may
// remove or replace them.
const QStringList kTemplates = {"denuncia.frf", "denuncia_dettaglio.frf", "denuncia_dettaglio1.frf",
                                "richiedenti.frf", "problemi.frf"};
// The text expected wherever a municipality cannot be found.
const QString kNone = "**********";

// The archive under test, kept in a temporary folder with a scripted operator. Members are
// initialised in declaration order, so folder and op exist before dm is built on them, with 1
// March 2013 as its date.
struct Archive {
  TestFolder folder;
  platform::ScriptedOperator op;
  Tdm dm{folder.path(), QDate(2013, 3, 1), op};

  Archive() {
    // ENTE in every report's variables comes from this name.
    for (const QString& name : kTemplates) folder.copyProgramFile(name);
    dm.config.ente.DENOMINAZIONE = "COMUNE DI PROVA";
  }

  // Builds an INSERT from the map keys, each bound to a named parameter: for example {"A", "B"}
  // gives INSERT INTO T (A, B) VALUES (:A, :B). QVariantMap keeps its keys sorted, so both lists
  // and the bind loop follow the same order. Returns the new rowid.
  int insert(const QString& table, const QVariantMap& values) {
    QStringList params;
    for (const QString& k : values.keys()) params << ":" + k;
    platform::Statement st = dm.Database1.prepare(
        QString("INSERT INTO %1 (%2) VALUES (%3)").arg(table, values.keys().join(", "), params.join(", ")));
    for (auto it = values.cbegin(); it != values.cend(); ++it) st.bind(it.key(), it.value());
    st.exec();
    platform::Statement id = dm.Database1.prepare("SELECT last_insert_rowid()");
    id.step();
    return int(id.columnInt(0));
  }
  // Gives the id of the municipality with the given code, or 0 when no row matches.
  int comune(const QString& codice) {
    platform::Statement st = dm.Database1.prepare("SELECT ID FROM COMUNI WHERE CODICE = :c");
    st.bind("c", codice);
    return st.step() ? int(st.columnInt(0)) : 0;
  }
  // Every person is stored as male. The birth date is bound as given, so the default binds an
  // invalid QVariant.
  int person(const QString& cognome, const QString& nome, const QString& cf,
             const QVariant& nato = QVariant()) {
    return insert("RICHIEDENTI", {{"TIPO_RICHIEDENTE", "P"},
                                  {"PERS_COGNOME", cognome},
                                  {"PERS_NOME", nome},
                                  {"PERS_CF", cf},
                                  {"PERS_SESSO", "M"},
                                  {"PERS_DNASCITA", nato}});
  }
  // A body keeps its VAT number in PERS_CF, as persons keep their code.
  int body(const QString& denominazione, const QString& piva) {
    return insert("RICHIEDENTI",
                  {{"TIPO_RICHIEDENTE", "A"}, {"AZ_DENOMINAZIONE", denominazione}, {"PERS_CF", piva}});
  }
  // A declaration made current in ttDENUNCE, as the declaration window has it.
  int declaration(const QString& tipo, const QString& stato = "A", int anno = 2012, int progressivo = 4) {
    // The description follows the numbers given, for example "Distinta n. 4 / 2012" for
    // progressivo 4 of 2012.
    const int id =
        insert("DENUNCE", {{"ANNO", anno},
                           {"TIPO", tipo},
                           {"PROGRESSIVO", progressivo},
                           {"DESCRIZIONE", QString("Distinta n. %1 / %2").arg(progressivo).arg(anno)},
                           {"STATO", stato}});
    select(id);
    return id;
  }
  // DENUNCE is refreshed so it sees rows inserted behind its back, and the declaration is then
  // located. RICHIESTE is refreshed only after that.
  void select(int idDenuncia) {
    dm.ttDENUNCE.refresh();
    QVERIFY(dm.ttDENUNCE.locate({"ID_DENUNCIA"}, {idDenuncia}));
    dm.ttRICHIESTE.refresh();
  }
  int request(int idDenuncia, int idRichiedente, QVariantMap values = {}) {
    values.insert("ID_DENUNCIA", idDenuncia);
    values.insert("ID_RICHIEDENTE", idRichiedente);
    const int id = insert("RICHIESTE", values);
    // Inside a transaction the refresh is skipped, so a caller that inserts in bulk refreshes
    // RICHIESTE itself after commit.
    if (!dm.Database1.inTransaction()) dm.ttRICHIESTE.refresh();
    return id;
  }

  // Always the last report handed to the scripted operator, so the helpers below read whatever was
  // printed most recently.
  const platform::ReportDocument& report() const { return op.lastReport(); }
  QString templateName() const { return QFileInfo(report().templatePath).fileName(); }
  // The values of one field across every row of the last report, in report order.
  QStringList column(const QString& field) const {
    QStringList out;
    for (int r = 0; r < report().rows.size(); ++r) out << report().value(r, field);
    return out;
  }
  int previews() const { return int(op.prompts("preview").size()); }
};

using Print = void (reports::Stampe::*)();
}  // namespace

// The metatype lets a member-function pointer of Stampe travel through a data column.
Q_DECLARE_METATYPE(Print)

class ReportCommandsTest : public QObject {
  Q_OBJECT
 private slots:
  // "-" in tipoText means no TIPO variable is expected at all. An unknown state gives an empty
  // STATO. The detail template is denuncia_dettaglio1.frf for EE and denuncia_dettaglio.frf for
  // every other code.
  void declarationVariables_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("stato");
    QTest::addColumn<QString>("tipoText");  // "-": not defined
    QTest::addColumn<QString>("statoText");
    QTest::addColumn<QString>("detailTemplate");
    QTest::newRow("EE open") << "EE"
                             << "A"
                             << "Energia Elettrica"
                             << "Aperta"
                             << "denuncia_dettaglio1.frf";
    QTest::newRow("IDR file created") << "IDR"
                                      << "C"
                                      << "Servizi Idrici"
                                      << "File Creato"
                                      << "denuncia_dettaglio.frf";
    QTest::newRow("GAS transmitted") << "GAS"
                                     << "T"
                                     << "GAS"
                                     << "Trasmessa"
                                     << "denuncia_dettaglio.frf";
    QTest::newRow("EE transmitted") << "EE"
                                    << "T"
                                    << "Energia Elettrica"
                                    << "Trasmessa"
                                    << "denuncia_dettaglio1.frf";
    QTest::newRow("other codes") << "ACQ"
                                 << "X"
                                 << "-"
                                 << ""
                                 << "denuncia_dettaglio.frf";
    // Codes are matched only in capitals: "ee" and "a" give no type and an empty state.
    QTest::newRow("codes in lower case") << "ee"
                                         << "a"
                                         << "-"
                                         << ""
                                         << "denuncia_dettaglio.frf";
  }
  void declarationVariables() {
    QFETCH(QString, tipo);
    QFETCH(QString, stato);
    QFETCH(QString, tipoText);
    QFETCH(QString, statoText);
    QFETCH(QString, detailTemplate);
    Archive a;
    a.request(a.declaration(tipo, stato, 2012, 4), a.person("ROSSI", "MARIO", "RSSMRA80A01H501U"));
    QMap<QString, QString> expected{{"ENTE", "COMUNE DI PROVA"},
                                    {"NOME_DENUNCIA", "Distinta n. 4 / 2012"},
                                    {"ANNUALITA", "2012"},
                                    {"PROGRESSIVO", "4"},
                                    {"STATO", statoText}};
    // TIPO is expected only for a known service code.
    if (tipoText != "-") expected.insert("TIPO", tipoText);

    reports::Stampe(a.dm).PrintDenuncia();
    QCOMPARE(a.templateName(), QString("denuncia.frf"));
    QCOMPARE(a.report().variables, expected);
    // With no service or no state, the label is followed directly by the line end.
    const QString text = testing::reportText(a.op);
    QVERIFY2(text.contains("COMUNE DI PROVA"), qPrintable(text));
    QVERIFY2(text.contains(tipoText == "-" ? QString("Servizio:\n") : "Servizio: " + tipoText),
             qPrintable(text));
    QVERIFY2(text.contains(statoText.isEmpty() ? QString("Stato:\n") : "Stato: " + statoText),
             qPrintable(text));

    // The detail print carries the same variables as the list, and the two prints together give
    // exactly two previews.
    reports::Stampe(a.dm).PrintDenunciaDettaglio();
    QCOMPARE(a.templateName(), detailTemplate);
    QCOMPARE(a.report().variables, expected);
    QCOMPARE(a.previews(), 2);
    QVERIFY(a.op.failures().isEmpty());
  }

  void getComune_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("name");
    // "roma" is replaced in the test by the actual id of H501. Zero, an id with no row, an empty
    // string and a non-number all give the placeholder.
    QTest::newRow("existing id") << "roma"
                                 << "ROMA";
    QTest::newRow("zero") << "0" << kNone;
    QTest::newRow("missing row") << "999999" << kNone;
    QTest::newRow("empty") << "" << kNone;
    QTest::newRow("not a number") << "ROMA" << kNone;
  }
  void getComune() {
    QFETCH(QString, argument);
    QFETCH(QString, name);
    Archive a;
    if (argument == "roma") argument = QString::number(a.comune("H501"));
    QCOMPARE(reports::Stampe(a.dm).GetComune(argument), name);
  }

  // The detailed lists: every request of the declaration (only of that one), its holder
  // through the lookups (also when the requester row is missing), the municipality names
  // through GETCOMUNE, and the totals of consumption and amount.
  void detailedList_data() {
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("contract");  // the field that identifies the contract
    QTest::newRow("electricity") << "EE"
                                 << "COD_UTENTE";
    QTest::newRow("water") << "IDR"
                           << "ESTREMI_CONTRATTO";
  }
  void detailedList() {
    QFETCH(QString, tipo);
    QFETCH(QString, contract);
    Archive a;
    const int roma = a.comune("H501"), milano = a.comune("F205");
    // Another declaration of the same kind, progressivo 3, whose request with 777 kW must stay out
    // of the detail of declaration 4.
    const int other = a.declaration(tipo, "A", 2012, 3);
    a.request(other, a.person("ESTRANEO", "ALDO", "STRLDA80A01H501X"), {{"KW", 777}});
    const int id = a.declaration(tipo, "A", 2012, 4);
    // The contract is written in the field the row names, so the same test covers both layouts.
    a.request(id, a.person("ROSSI", "MARIO", "RSSMRA80A01H501U"),
              {{contract, "C-0001"},
               {"ID_COMUNE_CAT", roma},
               {"ID_COMUNE_FISCALE", milano},
               {"INDIRIZZO_UBI", "VIA APPIA 1"},
               {"KW", 1500},
               {"CONSUMO_ANNUO", 300},
               {"MESI_FATT", 12},
               {"FOGLIO", 12},
               {"PARTICELLA", 345},
               {"DATA_ATTIVAZIONE", "2011-07-05"}});
    // A zero municipality id prints as the placeholder. The negative consumption is counted into
    // the total as it is.
    a.request(id, a.body("ACME SPA", "01234567890"),
              {{contract, "C-0002"}, {"ID_COMUNE_CAT", 0}, {"KW", 2500}, {"CONSUMO_ANNUO", -45}});
    // The requester id 99999 matches no row, so the request is still listed but its lookups come
    // back empty.
    a.request(id, 99999, {{contract, "C-0003"}});  // its requester is gone
    // Declaration id is located again and RICHIESTE refreshed, so the print reads all three
    // requests.
    a.select(id);

    reports::Stampe(a.dm).PrintDenunciaDettaglio();
    QCOMPARE(a.column(contract), QStringList({"C-0001", "C-0002", "C-0003"}));
    QCOMPARE(a.column("lkCognomeUt"), QStringList({"ROSSI", "", ""}));
    QCOMPARE(a.column("lkAzDenom"), QStringList({"", "ACME SPA", ""}));
    // The stored "2011-07-05" is printed as "05/07/2011". Requests without an activation date
    // print nothing.
    QCOMPARE(a.column("DATA_ATTIVAZIONE"), QStringList({"05/07/2011", "", ""}));
    const QString text = testing::reportText(a.op);
    // The totals line adds up all three requests: kW 1500 + 2500 = 4000, since the third sets
    // none, and consumption 300 − 45 = 255.
    for (const char* expected :
         {"ROSSI MARIO", "RSSMRA80A01H501U", "ACME SPA", "01234567890", "C-0001", "C-0003",
          "Comune catastale: ROMA", "Domicilio fiscale: MILANO", "Comune catastale: **********",
          "Attivazione: 05/07/2011", "Fg. 12 Part. 345", "Totali (3 richieste) 4000 255"})
      QVERIFY2(text.contains(expected), qPrintable(QString(expected) + "\n" + text));
    QVERIFY(!text.contains("ESTRANEO"));
    QVERIFY(!text.contains("777"));
  }

  void declarationWithoutRequests() {
    Archive a;
    a.declaration("GAS", "A", 2013, 1);
    reports::Stampe(a.dm).PrintDenuncia();
    // Even with no requests one preview is shown, with the variables filled and no rows.
    QCOMPARE(a.previews(), 1);
    QCOMPARE(a.report().variables.value("TIPO"), QString("GAS"));
    QCOMPARE(a.report().variables.value("NOME_DENUNCIA"), QString("Distinta n. 1 / 2013"));
    QVERIFY(a.report().rows.isEmpty());
    QVERIFY(testing::reportText(a.op).contains("Nessuna richiesta in questa denuncia."));
    QVERIFY(testing::reportText(a.op).contains("Numero di richieste: 0"));
  }

  void registryList() {
    Archive a;
    a.declaration("EE");
    reports::Stampe(a.dm).PrintDenuncia();  // its variables must not reach the next report
    a.person("VERDI", "ANNA", "VRDNNA70A41H501X", QDate(1970, 1, 1));
    a.person("ROSSI", "MARIO", "RSSMRA80A01H501U", QDate(1980, 1, 1));
    a.body("ZETA SRL", "11111111111");
    a.person("ROSSI", "ANNA", "RSSNNA75A41H501Y", QDate(1975, 1, 1));
    a.body("ALFA SPA", "22222222222");
    reports::Stampe(a.dm).PrintRichiedenti();
    QCOMPARE(a.templateName(), QString("richiedenti.frf"));
    QCOMPARE(a.report().variables, (QMap<QString, QString>{{"ENTE", "COMUNE DI PROVA"}}));
    // Bodies come first, by name, then persons, by surname and then first name, as the index
    // checks on the text below confirm.
    QCOMPARE(a.column("PERS_CF"), QStringList({"22222222222", "11111111111", "RSSNNA75A41H501Y",
                                               "RSSMRA80A01H501U", "VRDNNA70A41H501X"}));
    // Bodies print an empty birth date. Persons get theirs as dd/MM/yyyy.
    QCOMPARE(a.column("PERS_DNASCITA"), QStringList({"", "", "01/01/1975", "01/01/1980", "01/01/1970"}));
    const QString text = testing::reportText(a.op);
    QVERIFY(text.indexOf("ALFA SPA") < text.indexOf("ZETA SRL"));
    QVERIFY(text.indexOf("ZETA SRL") < text.indexOf("ROSSI ANNA"));
    QVERIFY(text.indexOf("ROSSI ANNA") < text.indexOf("ROSSI MARIO"));
    QVERIFY(text.indexOf("ROSSI MARIO") < text.indexOf("VERDI ANNA"));
    // Q1 is no longer active once the list has been printed.
    QVERIFY(!a.dm.Q1.active());
  }

  // A missing or broken template is told, nothing is shown, and Q1 is closed again.
  void templateProblems_data() {
    QTest::addColumn<Print>("print");
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("broken");  // present but not a valid template
    QTest::newRow("denuncia") << &reports::Stampe::PrintDenuncia << "IDR"
                              << "denuncia.frf" << false;
    QTest::newRow("dettaglio EE") << &reports::Stampe::PrintDenunciaDettaglio << "EE"
                                  << "denuncia_dettaglio1.frf" << false;
    QTest::newRow("dettaglio GAS") << &reports::Stampe::PrintDenunciaDettaglio << "GAS"
                                   << "denuncia_dettaglio.frf" << false;
    QTest::newRow("richiedenti") << &reports::Stampe::PrintRichiedenti << "EE"
                                 << "richiedenti.frf" << false;
    QTest::newRow("richiedenti broken") << &reports::Stampe::PrintRichiedenti << "EE"
                                        << "richiedenti.frf" << true;
    QTest::newRow("problemi") << &reports::Stampe::PrintProblemi << "EE"
                              << "problemi.frf" << false;
  }
  void templateProblems() {
    QFETCH(Print, print);
    QFETCH(QString, tipo);
    QFETCH(QString, file);
    QFETCH(bool, broken);
    Archive a;
    a.request(a.declaration(tipo), a.person("ROSSI", "MARIO", "RSSMRA80A01H501U"));
    // The template is removed. In the broken row it is replaced by a file that is present but is
    // not a valid template.
    QFile::remove(a.folder.file(file));
    if (broken) a.folder.writeFile(file, "<table>{{#RIGHE}}<tr><td>{{PERS_CF}}</td></tr></table>");
    (reports::Stampe(a.dm).*print)();
    // The message begins with the template's full path in native separators, and may go on after
    // it.
    const QString expected =
        QString(broken ? "Modello di stampa non valido: %1" : "Modello di stampa non trovato: %1")
            .arg(QDir::toNativeSeparators(a.folder.file(file)));
    QCOMPARE(a.op.messages().size(), 1);
    QVERIFY2(a.op.messages().first().startsWith(expected), qPrintable(a.op.messages().first()));
    QCOMPARE(a.previews(), 0);
    QVERIFY(!a.dm.Q1.active());
    // A busy depth of 0 means every busy indication raised during the failed print was ended.
    QCOMPARE(a.op.busyDepth(), 0);
  }

  // No current declaration (the table is empty): nothing to print, and the operator is told.
  void noDeclaration() {
    // Nothing is inserted, so ttDENUNCE has no current row.
    Archive a;
    reports::Stampe(a.dm).PrintDenuncia();
    QCOMPARE(a.op.messages(), QStringList{"Nessuna denuncia da stampare."});
    QCOMPARE(a.previews(), 0);
  }

  // A declaration of many requests: the column headings come back at the top of every
  // page, each page is numbered, and no request is lost or printed twice at a page break.
  void longDeclaration_data() {
    QTest::addColumn<Print>("print");
    QTest::addColumn<QString>("heading");
    QTest::newRow("elenco") << &reports::Stampe::PrintDenuncia << "N. Intestatario";
    QTest::newRow("dettaglio") << &reports::Stampe::PrintDenunciaDettaglio
                               << "N. Intestatario Fornitura Dati catastali";
  }
  void longDeclaration() {
    QFETCH(Print, print);
    QFETCH(QString, heading);
    Archive a;
    const int id = a.declaration("IDR");
    const int roma = a.comune("H501");
    a.dm.Database1.startTransaction();  // one durable commit instead of 180
    // Ninety persons, COGNOME001 to COGNOME090, each with one request, make 180 inserts in the
    // single transaction.
    for (int i = 1; i <= 90; ++i)
      a.request(id, a.person(QString("COGNOME%1").arg(i, 3, 10, QChar('0')), "NOME", QString("CF%1").arg(i)),
                {{"INDIRIZZO_UBI", QString("VIA NUMERO %1").arg(i)}, {"ID_COMUNE_CAT", roma}, {"KW", i}});
    a.dm.Database1.commit();
    // request() skipped the refresh while the transaction was open, so it is done here once the
    // rows are committed.
    a.dm.ttRICHIESTE.refresh();
    (reports::Stampe(a.dm).*print)();
    const QStringList pages = testing::reportPages(a.op);
    QVERIFY2(pages.size() >= 2, qPrintable(QString::number(pages.size())));
    QString all;
    for (int p = 0; p < pages.size(); ++p) {
      const QStringList lines = pages[p].split('\n');
      // Every page after the first must start again with the column headings.
      if (p > 0) QVERIFY2(lines.first().startsWith(heading), qPrintable(pages[p]));
      // Each page's last line carries its number out of the total, for example "Pagina 1 di 3" on
      // the first of three pages.
      QVERIFY2(lines.last().endsWith(QString("Pagina %1 di %2").arg(p + 1).arg(pages.size())),
               qPrintable(lines.last()));
      all += pages[p];
    }
    // Every holder must appear exactly once across all pages, so a request lost or repeated at a
    // page break fails here.
    for (int i = 1; i <= 90; ++i) QCOMPARE(all.count(QString("COGNOME%1 NOME").arg(i, 3, 10, QChar('0'))), 1);
    QVERIFY(all.contains("90"));
  }
};

VELARO_TEST(ReportCommandsTest)
#include "ReportCommandsTest.moc"
