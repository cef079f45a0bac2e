// velaro-cli as scripts use it: output, messages on standard error, exit status.

#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTest>

#include "ProcessOutput.h"
#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"

using namespace testing;

namespace {
using Run = testing::CliRun;

// Every test goes through this wrapper, so each run of the program gets the path of that test's
// own TestFolder. The test then reads the exit status, standard output and standard error from the
// returned run.
Run cli(const TestFolder& folder, const QStringList& args) {
  return runCli(folder.path(), args);
}

// Writes VELARO.INI with an Ente name, city, province and an 11-digit tax code, with
// PRIMAESECUZIONE=0. declarationAndFile depends on the order: before this call the check reports
// that the Ente tax code must have 11 digits, and after it the same scrivi-file arguments produce
// the file.
void configureEnte(const TestFolder& folder) {
  folder.writeFile(
      "VELARO.INI",
      "[ENTE]\nDENOMINAZIONE=COMUNE DI PROVA\nCITTA=ROMA\nPROVINCIA=RM\nCODICEFISCALE=00112233440\n"
      "[ESEG]\nPRIMAESECUZIONE=0\n");
}
}  // namespace

// Exit codes these tests rely on: 0 success, 1 a refusal or findings, 2 wrong arguments. Each slot
// builds its own TestFolder, so no test sees another's archive.
class CliTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs stato on an empty folder, which must create a sound archive. The assertions fix its
  // report to exactly four lines, each ending in " ok".
  void stato() {
    TestFolder folder;
    const Run r = cli(folder, {"stato"});
    QCOMPARE(r.status, 0);
    // trimmed() drops the final newline first. Without it, split would leave a trailing empty
    // entry, the count would be five, and that entry would fail the " ok" check.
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
    // A full check must print byte for byte what the quick one printed. An unknown option such as
    // --tutto is an argument error, exit 2, not a failed check.
    QCOMPARE(full.status, 0);
    QCOMPARE(full.out, r.out);
    QCOMPARE(cli(folder, {"stato", "--tutto"}).status, 2);
  }

  // The steps run in order on one archive: each call depends on what the earlier ones created or
  // configured.
  void declarationAndFile() {
    TestFolder folder;
    // The new declaration's id is the whole of standard output, so a script can capture it. A
    // second one for the same year and service is refused with exit 1.
    Run r = cli(folder, {"crea-denuncia", "2012", "GAS"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QString("1\n"));
    r = cli(folder, {"crea-denuncia", "2012", "GAS"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains(
        "Operazione annullata. E' probabile che esiste una trasmissione ancora aperta per l'anno 2012"));

    // The check before sending speaks first; only --si goes on to the writer, which refuses.
    r = cli(folder, {"scrivi-file", "1", "--tipo-comunicazione", "3"});
    // Without --si the check's findings are printed, the answer is "-> No", and the writer never
    // runs. That is why the writer's own message about the Ente code is absent here and appears
    // only with --si.
    QCOMPARE(r.status, 1);
    QVERIFY2(
        r.err.contains("La verifica prima dell'invio ha trovato 4 errori") &&
            r.err.contains("Ente, Codice fiscale dell'Ente: Il codice fiscale dell'Ente deve essere di 11 "
                           "cifre") &&
            r.err.contains("-> No"),
        qPrintable(r.err));
    QVERIFY(!r.err.contains("Codice Fiscale Ente non valido"));
    r = cli(folder, {"scrivi-file", "1", "--tipo-comunicazione", "3", "--si"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("Codice Fiscale Ente non valido"));
    // Once the Ente is configured, the remaining refusals come from the options themselves.
    configureEnte(folder);
    r = cli(folder, {"scrivi-file", "1"});
    // With no --tipo-comunicazione the command asks for a type and exits 1.
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("Scegliere un tipo di comunicazione"));
    r = cli(folder, {"scrivi-file", "1", "--tipo-comunicazione", "3", "--intermediario", "RSSMRA80A01H501U",
                     "--impegno", "1", "--caf", "1x", "--data-impegno", "01/02/2013"});
    // A CAF code with a letter is a refusal with exit 1. A --tipo-comunicazione of 5 or an ISO
    // date, in wrongArguments, is an argument error with exit 2.
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("Codice CAF: deve essere numerico"));
    r = cli(folder, {"scrivi-file", "1", "--tipo-comunicazione", "3"});
    // The arguments the check stopped before now succeed with exit 0. Standard output holds only
    // the written file's path.
    QCOMPARE(r.status, 0);
    // The path as the system writes it (backslashes on Windows).
    QCOMPARE(r.out.trimmed(), QDir::toNativeSeparators(folder.path() + "Trasmissioni/VLR_GAS_2012_1.txt"));
    // The length is compared exactly, so any change in what the writer emits for this declaration
    // fails here.
    QCOMPARE(folder.readFile("Trasmissioni/VLR_GAS_2012_1.txt").size(), 2 * 1800);
    r = cli(folder, {"scrivi-file", "7", "--tipo-comunicazione", "3"});
    // A declaration id that does not exist gives exit 1, not 2.
    QCOMPARE(r.status, 1);
  }

  // "controlla": the request dialog's checks on every request of a declaration.
  void controlla() {
    // Two declarations are made. The requests never set ID_DENUNCIA, yet the results place all
    // four under declaration 1, the row located before they are appended.
    TestFolder folder;
    {
      platform::ScriptedOperator op;
      Tdm dm(folder.path(), QDate(2026, 12, 12), op);
      dm.ttDENUNCE.append();
      dm.ttDENUNCE.setValue("ANNO", 2012);
      dm.ttDENUNCE.setValue("TIPO", "EE");
      dm.ttDENUNCE.setValue("STATO", "A");
      dm.ttDENUNCE.post();
      dm.ttDENUNCE.append();
      dm.ttDENUNCE.setValue("ANNO", 2013);
      dm.ttDENUNCE.setValue("TIPO", "GAS");
      dm.ttDENUNCE.setValue("STATO", "A");
      dm.ttDENUNCE.post();
      QVERIFY(dm.ttDENUNCE.locate({"ID_DENUNCIA"}, {1}));
      dm.ttRICHIEDENTI.append();
      dm.ttRICHIEDENTI.setValue("TIPO_RICHIEDENTE", "A");
      dm.ttRICHIEDENTI.setValue("PERS_CF", "01234567890");
      dm.ttRICHIEDENTI.post();
      // The id is read back from the insert rather than assumed. Requests 1 and 3 point at a real
      // applicant, and 999 at none.
      const int holder = int(dm.ttRICHIEDENTI.lastInsertId());
      // holder, contract type, activation date, address
      const QList<std::tuple<int, QString, QDate, QString>> requests = {
          {holder, "1", QDate(2001, 1, 1), "VIA UNO 1"},  // complete
          {0, "1", QDate(2001, 1, 1), "VIA DUE 2"},       // no holder
          {holder, "3", QDate(), ""},                     // no date, no address
          {999, "2", QDate(2012, 5, 5), "VIA TRE 3"},     // a holder no longer in the registry
      };
      for (const auto& [id, tipo, date, address] : requests) {
        dm.ttRICHIESTE.append();
        dm.ttRICHIESTE.setValue("ID_RICHIEDENTE", id);
        dm.ttRICHIESTE.setValue("ID_COMUNE_FISCALE", 1);
        dm.ttRICHIESTE.setValue("COD_UTENTE", "IT001E1");
        dm.ttRICHIESTE.setValue("TIPO_CONTRATTO", tipo);
        dm.ttRICHIESTE.setValue("DATA_ATTIVAZIONE", date);
        dm.ttRICHIESTE.setValue("TIPOLOGIA_UTENZA", "1");
        dm.ttRICHIESTE.setValue("INDIRIZZO_UBI", address);
        dm.ttRICHIESTE.setValue("ID_COMUNE_CAT", 2);
        dm.ttRICHIESTE.post();
      }
    }
    // Each problem line is the request number followed by its findings, separated by semicolons.
    // Request 1 is complete and has no line. The summary counts requests with problems, 3 of 4,
    // and any problem makes the exit status 1.
    Run r = cli(folder, {"controlla", "1"});
    QCOMPARE(r.status, 1);
    QCOMPARE(
        r.out,
        QString("2;Titolare\n"
                "3;Data di attivazione utenza;Indirizzo ubicazione;Data attivazione contratto non corretta\n"
                "4;Il richiedente della richiesta n. 4 non esiste più in archivio\n"
                "Richieste con problemi: 3 su 4\n"));
    // Declaration 2 has no requests: the summary reads 0 of 0 and the exit status is 0.
    r = cli(folder, {"controlla", "2"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QString("Richieste con problemi: 0 su 0\n"));
    r = cli(folder, {"controlla", "7"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("Denuncia 7 non trovata nell'archivio"));
    // A missing id or one that is not a number is an argument error, exit 2.
    QCOMPARE(cli(folder, {"controlla"}).status, 2);
    QCOMPARE(cli(folder, {"controlla", "uno"}).status, 2);
  }

  // "verifica-invio": every finding of the check before sending, as CSV, then the summary.
  void verificaInvio() {
    // The Ente tax code set here is the same 12345678901 that verificaCodice rejects for its check
    // digit. Here it surfaces as a finding with request number 0.
    TestFolder folder;
    {
      platform::ScriptedOperator op;
      Tdm dm(folder.path(), QDate(2026, 12, 12), op);
      dm.config.ente = {
          "COMUNE DI PROVA", "VIA ROMA 1", "00100", "ROMA", "RM", "12345678901", "", "", "", "", "H501"};
      dm.ttDENUNCE.append();
      dm.ttDENUNCE.setValue("ANNO", 2012);
      dm.ttDENUNCE.setValue("TIPO", "GAS");
      dm.ttDENUNCE.setValue("STATO", "A");
      dm.ttDENUNCE.post();
      dm.ttDENUNCE.append();
      dm.ttDENUNCE.setValue("ANNO", 2013);
      dm.ttDENUNCE.setValue("TIPO", "EE");
      dm.ttDENUNCE.setValue("STATO", "A");
      dm.ttDENUNCE.post();
      QVERIFY(dm.ttDENUNCE.locate({"ID_DENUNCIA"}, {1}));
      dm.ttRICHIEDENTI.append();
      dm.ttRICHIEDENTI.setValue("TIPO_RICHIEDENTE", "A");
      dm.ttRICHIEDENTI.setValue("PERS_CF", "12345678903");
      dm.ttRICHIEDENTI.setValue("AZ_DENOMINAZIONE", "ACME SRL");
      dm.ttRICHIEDENTI.setValue("ID_COMUNE_AZ", 1);
      dm.ttRICHIEDENTI.post();
      const int holder = int(dm.ttRICHIEDENTI.lastInsertId());
      // contract reference, months, foglio
      const QList<std::tuple<QString, int, int>> requests = {
          {"C1", 12, 10},       // clean
          {"C;2", 13, 123456},  // months out of range; foglio and particella too wide for the file
          {"C3", 0, 0},         // no cadastral data nor reason; an amount without months
      };
      // Each request gets the same value for FOGLIO and PARTICELLA. So 123456, six digits against
      // the five allowed, produces one finding for each field.
      for (const auto& [estremi, mesi, foglio] : requests) {
        dm.ttRICHIESTE.append();
        dm.ttRICHIESTE.setValue("ID_RICHIEDENTE", holder);
        dm.ttRICHIESTE.setValue("ID_COMUNE_FISCALE", 1);
        dm.ttRICHIESTE.setValue("ESTREMI_CONTRATTO", estremi);
        dm.ttRICHIESTE.setValue("TIPO_CONTRATTO", "2");
        dm.ttRICHIESTE.setValue("DATA_ATTIVAZIONE", QDate(2012, 5, 5));
        dm.ttRICHIESTE.setValue("TIPOLOGIA_UTENZA", "1");
        dm.ttRICHIESTE.setValue("QUALIFICA_RICHIEDENTE", "1");
        dm.ttRICHIESTE.setValue("INDIRIZZO_UBI", "VIA UNO 1");
        dm.ttRICHIESTE.setValue("ID_COMUNE_CAT", 2);
        dm.ttRICHIESTE.setValue("FOGLIO", foglio);
        dm.ttRICHIESTE.setValue("PARTICELLA", foglio);
        dm.ttRICHIESTE.setValue("MESI_FATT", mesi);
        dm.ttRICHIESTE.setValue("CONSUMO_ANNUO", 100);
        dm.ttRICHIESTE.post();
      }
    }
    Run r = cli(folder, {"verifica-invio", "1"});
    QCOMPARE(r.status, 1);
    // Each line reads request;severity;field;message. A message containing a semicolon, here from
    // the contract reference "C;2", is wrapped in double quotes. Request 3 has an ERRORE and an
    // AVVISO but counts once. Two of three requests with errors exceeds a third, so the warning
    // line follows the summary.
    QCOMPARE(
        r.out,
        QString(
            "0;ERRORE;ENTE.CODICEFISCALE;La cifra di controllo del codice fiscale dell'Ente (12345678901) è "
            "errata: correggerlo nelle impostazioni dell'Ente.\n"
            "2;ERRORE;FOGLIO;\"Utenza 12345678903 / C;2 (richiesta n. 2): il campo Foglio supera la "
            "lunghezza prevista (5 "
            "cifre).\"\n"
            "2;ERRORE;PARTICELLA;\"Utenza 12345678903 / C;2 (richiesta n. 2): il campo Particella supera la "
            "lunghezza "
            "prevista (5 "
            "cifre).\"\n"
            "2;ERRORE;MESI_FATT;I mesi fatturati sono 13: devono essere da 0 a 12.\n"
            "3;ERRORE;FOGLIO;Mancano i dati catastali e non è indicato il motivo dell'assenza: inserire "
            "foglio e "
            "particella oppure un codice di assenza dei dati catastali.\n"
            "3;AVVISO;MESI_FATT;Nessun mese fatturato ma un importo di 100: verificare i mesi fatturati o "
            "l'importo.\n"
            "Richieste con errori: 2 su 3\n"
            "Attenzione: più di un terzo delle richieste contiene errori: il file rischia di essere scartato "
            "per intero.\n"));
    // With no requests, only the Ente finding remains, and it alone still makes the exit status 1.
    r = cli(folder, {"verifica-invio", "2"});
    QCOMPARE(r.out, QString("0;ERRORE;ENTE.CODICEFISCALE;La cifra di controllo del codice fiscale dell'Ente "
                            "(12345678901) è errata: correggerlo nelle impostazioni dell'Ente.\n"
                            "Richieste con errori: 0 su 0\n"));
    QCOMPARE(r.status, 1);
    r = cli(folder, {"verifica-invio", "7"});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains("Denuncia 7 non trovata nell'archivio"));
    QCOMPARE(cli(folder, {"verifica-invio"}).status, 2);
    QCOMPARE(cli(folder, {"verifica-invio", "uno"}).status, 2);
  }

  // Rows cover a person's code, a partita IVA and failures of each kind. When lowercase letters or
  // spaces were normalised, a "Codice letto come" line comes first. A well-formed code exits 0;
  // any other exits 1.
  void verificaCodice_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::newRow("Roma") << "RSSMRA80A01H501U" << 0
                          << "Codice ben formato\nTipo: codice fiscale di persona fisica\nSesso: M\n"
                             "Data di nascita: 01/01/80\nLuogo di nascita: ROMA (H501)\nOmocodico: no\n";
    QTest::newRow("omocodic, born in France")
        << "RSSMRA80A41Z11LI" << 0
        << "Codice ben formato\nTipo: codice fiscale di persona fisica\nSesso: F\n"
           "Data di nascita: 01/01/80\nLuogo di nascita: FRANCIA (Z110, stato "
           "estero)\nOmocodico: sì\n";
    QTest::newRow("partita IVA") << "12345678903" << 0 << "Codice ben formato\nTipo: partita IVA\n";
    QTest::newRow("partita IVA wrong")
        << "12345678901" << 1 << "Codice non ben formato: la cifra di controllo della partita IVA è errata\n";
    QTest::newRow("check character")
        << "RSSMRA80A01H501X" << 1
        << "Codice non ben formato: il carattere di controllo è errato (atteso U)\n";
    // How the code was read is said before what it says.
    QTest::newRow("small letters") << "rssmra80a01h501u" << 0
                                   << "Codice letto come RSSMRA80A01H501U (con le lettere minuscole rese "
                                      "maiuscole)\nCodice ben formato\n"
                                      "Tipo: codice fiscale di persona fisica\nSesso: M\nData di nascita: "
                                      "01/01/80\nLuogo di nascita: ROMA "
                                      "(H501)\nOmocodico: no\n";
    QTest::newRow("blanks")
        << "123 456 789 03 " << 0
        << "Codice letto come 12345678903 (con gli spazi tolti)\nCodice ben formato\nTipo: "
           "partita IVA\n";
    QTest::newRow("both, and still wrong")
        << " rssmra80a01 h501x" << 1
        << "Codice letto come RSSMRA80A01H501X (con le lettere minuscole rese maiuscole e gli spazi tolti)\n"
           "Codice non ben formato: il carattere di controllo è errato (atteso U)\n";
  }
  // Output is compared before the status, so a failing row reports the differing text and not just
  // a number.
  void verificaCodice() {
    QFETCH(QString, code);
    QFETCH(int, status);
    QFETCH(QString, out);
    TestFolder folder;
    const Run r = cli(folder, {"verifica-codice", code});
    QCOMPARE(r.out, out);
    QCOMPARE(r.status, status);
  }

  // Each row is malformed before any data is needed: no command, an unknown one, a bad service,
  // year, type, date or option, or too few arguments.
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
    // No VELARO.INI afterwards means the bad arguments were refused before the folder was touched.
    // After stato, by contrast, the file exists.
    QVERIFY(!QFile::exists(folder.file("VELARO.INI")));
  }

  // The arguments are surname, name, sex, birth date as dd/mm/yy and municipality code. The
  // "mixed" row must give the capitals row's code, showing that case does not change the result.
  void codiceFiscale_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("code");
    QTest::newRow("capitals") << QStringList{"ROSSI", "MARIA", "F", "15/06/75", "F205"} << "RSSMRA75H55F205I";
    // Read as the dialog reads them: a man's "m" is no woman, a code in small letters is the same code.
    QTest::newRow("small letters") << QStringList{"rossi", "mario", "m", "01/01/80", "h501"}
                                   << "RSSMRA80A01H501U";
    QTest::newRow("mixed") << QStringList{"Rossi", "Maria", "f", "15/06/75", "f205"} << "RSSMRA75H55F205I";
  }
  void codiceFiscale() {
    QFETCH(QStringList, args);
    QFETCH(QString, code);
    TestFolder folder;
    const Run r = cli(folder, QStringList{"codice-fiscale"} + args);
    // The code and a newline are the whole of standard output.
    QCOMPARE(r.out, code + '\n');
    QCOMPARE(r.status, 0);
  }

  // What the check finds is printed before the writing, and only --si writes the file anyway.
  void scriviFileAfterTheCheck() {
    // The tables are filled with direct SQL. This relies on the first row of each fresh table
    // getting id 1, which the RICHIESTE insert references for both declaration and applicant.
    TestFolder folder;
    configureEnte(folder);
    {
      platform::ScriptedOperator op;
      Tdm dm(folder.path(), QDate(2026, 12, 12), op);
      dm.Database1.exec(
          "INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, STATO) VALUES "
          "(2008, 'GAS', 1, 'Distinta n. 1 / 2008', 'A')");
      dm.Database1.exec(
          "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, AZ_DENOMINAZIONE, ID_COMUNE_AZ) "
          "VALUES ('A', '12345678903', 'ACME SRL', 1)");
      // No cadastral data and no reason: an error of the check, not of the writer.
      dm.Database1.exec(
          "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, ID_COMUNE_FISCALE, ID_COMUNE_AMM, "
          "ID_COMUNE_CAT, "
          "QUALIFICA_RICHIEDENTE, ESTREMI_CONTRATTO, DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, INDIRIZZO_UBI, "
          "MESI_FATT, CONSUMO_ANNUO) VALUES (1, 1, 1, 1, 1, '1', 'C1', '2008-03-01', '0', 'VIA UNO 1', 12, "
          "5)");
    }
    // Without --si the check's single error stops the command: standard output is empty and no
    // file is written.
    Run r = cli(folder, {"scrivi-file", "1"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("La verifica prima dell'invio ha trovato un errore") &&
                 r.err.contains("Richiesta n. 1, Foglio: Mancano i dati catastali"),
             qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QVERIFY(!QFile::exists(folder.file("Trasmissioni/VLR_GAS_2008_1.txt")));
    // --si writes despite the error. The file's length is compared exactly: 3 * 370 = 1110 bytes.
    r = cli(folder, {"scrivi-file", "1", "--si"});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out.trimmed(), QDir::toNativeSeparators(folder.path() + "Trasmissioni/VLR_GAS_2008_1.txt"));
    QCOMPARE(folder.readFile("Trasmissioni/VLR_GAS_2008_1.txt").size(), 3 * 370);
  }

  // A code that cannot be computed is a failure with its reason, never an empty line.
  void codiceFiscaleRefused_data() {
    // Each row breaks one input. The expected word names the field the error message must blame.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("why");
    QTest::newRow("no date") << QStringList{"ROSSI", "MARIA", "F", "00/00/00", "F205"} << "data di nascita";
    QTest::newRow("date not a date") << QStringList{"ROSSI", "MARIA", "F", "abc", "F205"}
                                     << "data di nascita";
    // Well formed but not a real date, so it must be refused like the text "abc".
    QTest::newRow("31 February") << QStringList{"ROSSI", "MARIA", "F", "31/02/75", "F205"}
                                 << "data di nascita";
    QTest::newRow("empty surname") << QStringList{"", "MARIA", "F", "15/06/75", "F205"} << "cognome";
    QTest::newRow("sex") << QStringList{"ROSSI", "MARIA", "X", "15/06/75", "F205"} << "sesso";
    QTest::newRow("sex in small letters")
        << QStringList{"ROSSI", "MARIA", "x", "15/06/75", "F205"} << "sesso";
    // Sex must be a single letter. "MF" is refused even though each letter alone would be
    // accepted.
    QTest::newRow("sex of two letters") << QStringList{"ROSSI", "MARIO", "MF", "15/06/75", "F205"} << "sesso";
    QTest::newRow("municipality") << QStringList{"ROSSI", "MARIA", "F", "15/06/75", ""} << "comune";
  }
  // A refusal gives exit 1, an empty standard output and the general message together with the
  // field's name, never an empty line and exit 0.
  void codiceFiscaleRefused() {
    QFETCH(QStringList, args);
    QFETCH(QString, why);
    TestFolder folder;
    const Run r = cli(folder, QStringList{"codice-fiscale"} + args);
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.contains("Impossibile calcolare il codice fiscale") && r.err.contains(why),
             qPrintable(r.err));
  }

  void yearsTheProgramCannotCreate_data() {
    QTest::addColumn<QString>("anno");
    // The current year is not declared yet: its contracts go out the year after.
    const QString thisYear = QString::number(QDate::currentDate().year());
    // The current year is computed when the test runs, so this row follows the calendar. The row
    // name is the year itself.
    for (const QString& y : {QString("0"), QString("-1"), QString("2004"), thisYear, QString("99999")})
      QTest::newRow(qPrintable(y)) << y;
  }
  void yearsTheProgramCannotCreate() {
    QFETCH(QString, anno);
    TestFolder folder;
    const Run r = cli(folder, {"crea-denuncia", anno, "EE"});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("Anno non consentito"), qPrintable(r.err));
    // Creating 2005 still returns id 1. This shows the refused year left no declaration behind.
    QCOMPARE(cli(folder, {"crea-denuncia", "2005", "EE"}).out, QString("1\n"));
  }

  // Running stato first creates the archive files. The row is then written straight into
  // RICHIEDENTI.DAT, so the program's own input checks never see it.
  void problemsAreCsv() {
    TestFolder folder;
    cli(folder, {"stato"});
    {
      sqlite3* db = nullptr;
      sqlite3_open(QFile::encodeName(folder.dataPath() + "RICHIEDENTI.DAT").constData(), &db);
      sqlite3_exec(db,
                   "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
                   "PERS_DNASCITA, ID_COMUNE) VALUES ('P', 'RSSMRA80A01H501X', 'ROSSI;BIANCHI', 'MARIO "
                   "\"DETTO\"', 'M', "
                   "'1980-01-01', 1)",
                   nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }
    const Run r = cli(folder, {"verifica-cf"});
    QCOMPARE(r.status, 1);
    // Fields containing a semicolon or a quote are quoted, and inner quotes are doubled. The
    // stored date 1980-01-01 is printed as 01/01/1980. A code that fails its check gives exit 1.
    QCOMPARE(r.out, QString("RSSMRA80A01H501X;\"ROSSI;BIANCHI\";\"MARIO \"\"DETTO\"\"\";M;01/01/1980\n"));
  }

  // The archive's and the file system's failures reach the operator in Italian, exit 1.
  void tableHeldElsewhere() {
    TestFolder folder;
    cli(folder, {"stato"});
    sqlite3* db = nullptr;
    // Exclusive locking mode plus an uncommitted exclusive transaction keeps DENUNCE.DAT held by
    // this connection while the program runs in its own process.
    sqlite3_open(QFile::encodeName(folder.dataPath() + "DENUNCE.DAT").constData(), &db);
    sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; UPDATE DENUNCE SET ANNO = ANNO;",
                 nullptr, nullptr, nullptr);
    const Run r = cli(folder, {"crea-denuncia", "2012", "EE"});
    // The connection is closed before any assertion, so a failed QCOMPARE cannot leave the table
    // held.
    sqlite3_close(db);
    // The database is held at the SQLite level, not through the archive lock. The result is exit 1
    // with Italian text that contains neither "database" nor "locked".
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains("in uso da un altro"), qPrintable(r.err));
    QVERIFY2(!r.err.contains("database") && !r.err.contains("locked"), qPrintable(r.err));
  }
};

VELARO_TEST(CliTest)
#include "CliTest.moc"
