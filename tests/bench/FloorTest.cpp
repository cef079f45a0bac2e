// The bench's floors hold to what their figures mean: they run on connections of their
// own, never on the program's (whose hooks and authorizer would make the floor pay the
// program's costs), and the import's floor stores exactly the rows the program's import
// stores from the same file into the same archive.

#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "Archive.h"
#include "Floors.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "data/RecordsIO.h"
#include "platform/Query.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "registry/Richiedenti.h"
#include "transmission/CreateFileTrasmissione.h"
#include "transmission/DetailSource.h"
#include "transmission/Importazione.h"
#include "verifica/VerificaDenuncia.h"

namespace {
// The built requests are spread over the declarations. Tiny's two declarations hold 20 each, and
// Layouts' four hold 10 each, which is what the kRequests / 2 and kRequests / 4 checks expect.
constexpr int kRequests = 40;
constexpr int kRequesters = 20;
// Each line of the synthetic supply file becomes one imported request, so after importing it the
// archive holds 40 + 30 = 70 requests.
constexpr int kLines = 30;
const QDate kToday(2026, 12, 11);

// Counts the statements a connection runs.
int traced(unsigned, void* count, void*, void*) {
  // The trace callback for sqlite3_trace_v2: its context pointer is the int being counted, and it
  // must return 0.
  ++*static_cast<int*>(count);
  return 0;
}

// Only plain files are copied, not subfolders. `to` must end with a separator, because each file
// name is appended to it directly.
void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files))
    QFile::copy(f.filePath(), to + f.fileName());
}

// Four declarations, one of each layout and kind of detail record: the long layout's
// electricity and water, the short layout's gas and electricity.
struct Layouts {
  // Layouts sets one year per declaration before building, which gives four declarations: two with
  // 2012 and two with 2009.
  bench::SyntheticArchive archive;
  Layouts() {
    archive.years = {2012, 2012, 2009, 2009};
    bench::build(archive, kRequests, 4, kRequesters);
  }
  QString dataFolder() const { return archive.programFolder() + "dati/"; }
  // The SQL runs on a floor connection of its own, before the test opens the program's Tdm, so
  // both the program and the floor read the altered rows.
  void change(const char* sql) const {
    bench::floors::Connection c(dataFolder(), {"RICHIESTE", "RICHIEDENTI"}, true);
    c.exec(sql);
  }
};

// An unreadable or missing file gives an empty array, which then fails to compare equal to the
// program's non-empty file.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tiny builds two declarations and writes a supply file of kLines lines from its data folder.
struct Tiny {
  bench::SyntheticArchive archive;
  QString supply;
  Tiny() {
    bench::build(archive, kRequests, 2, kRequesters);
    supply = archive.programFolder() + "fornitura.txt";
    bench::writeSupplyFile(archive.programFolder() + "dati/", supply, kLines, 7);
  }
  QString dataFolder() const { return archive.programFolder() + "dati/"; }
};
}  // namespace

class FloorTest : public QObject {
  Q_OBJECT
 private slots:
  // While the program's connection is open, no statement of a floor runs on it.
  void floorsNeverUseTheProgramsConnection() {
    Tiny t;
    platform::ScriptedOperator op;
    Tdm dm(t.archive.programFolder(), kToday, op);
    sqlite3* program = dm.Database1.handle();
    int statements = 0;
    // The trace is set on the program's own handle, so any statement a floor ran on that handle
    // would be counted.
    sqlite3_trace_v2(program, SQLITE_TRACE_STMT, traced, &statements);
    // The watch sees what runs on the program's connection.
    dm.Database1.exec(QStringLiteral("SELECT count(*) FROM RICHIESTE"));
    QVERIFY(statements > 0);
    statements = 0;

    const bench::floors::ImportFigures f = bench::floors::importSupply(t.dataFolder(), t.supply);
    QVERIFY(f.ok);
    QCOMPARE(f.importate, kLines);
    bench::floors::writerChecks(t.dataFolder(), 1);
    int records = 0;
    bench::floors::composeRecords(t.dataFolder(), 1, 1798, {}, &records);
    // Declaration 1 holds half of the 40 built requests, so 20 records are composed.
    QCOMPARE(records, kRequests / 2);
    QCOMPARE(bench::floors::checkDeclaration(t.dataFolder(), 1).richieste, kRequests / 2);
    const QString copy = t.archive.programFolder() + "copia/";
    QDir().mkpath(copy);
    // The search floor works on its own copy of the requesters' file, prepared apart from the
    // program's data folder.
    QVERIFY(QFile::copy(t.dataFolder() + "RICHIEDENTI.DAT", copy + "RICHIEDENTI.DAT"));
    bench::floors::prepareSearchCopy(copy);
    QVERIFY(
        !bench::floors::searchPrefix(bench::floors::Connection(copy, {"RICHIEDENTI"}, false), "COGNOME", true)
             .empty());
    // Every floor above has run, yet no statement reached the program's connection.
    QCOMPARE(statements, 0);
    // The trace is removed before the program's own count query, so that query is not counted.
    sqlite3_trace_v2(program, 0, nullptr, nullptr);

    // The floor's rows are in the archive the program sees.
    platform::Statement count = dm.Database1.prepare(QStringLiteral("SELECT count(*) FROM RICHIESTE"));
    QVERIFY(count.step());
    // The floor's import went into the same files the program has open: 40 built requests plus 30
    // imported ones gives 70.
    QCOMPARE(count.columnInt(0), qint64(kRequests + kLines));
  }

  // The import's floor is the import's work: the same requesters and requests, field by field.
  void importFloorStoresWhatTheProgramStores() {
    Tiny t;
    QTemporaryDir programCopy, floorCopy;
    // Two identical copies of the data let the program and the floor each import the same file
    // into the same starting archive.
    copyFolder(t.dataFolder(), programCopy.path() + "/dati/");
    copyFolder(t.dataFolder(), floorCopy.path() + "/dati/");
    {
      platform::ScriptedOperator op;
      Tdm dm(programCopy.path(), kToday, op);
      transmission::ImportSession s;
      s.check = transmission::checkSupplyFile(t.supply, kToday, {});
      QVERIFY(s.check.accepted);
      transmission::ImportTables frame(dm);
      QVERIFY(transmission::Importazione(dm).Importa(t.supply, s));
      QCOMPARE(s.importate, kLines);
    }
    const bench::floors::ImportFigures f = bench::floors::importSupply(floorCopy.path() + "/dati/", t.supply);
    QVERIFY(f.ok);
    QCOMPARE(f.importate, kLines);
    // The limits passed are one past the requesters and requests the bench built, and the same
    // limits are used for both copies.
    const QString program =
        bench::floors::importedRowsDigest(programCopy.path() + "/dati/", kRequesters + 1, kRequests + 1);
    QCOMPARE(bench::floors::importedRowsDigest(floorCopy.path() + "/dati/", kRequesters + 1, kRequests + 1),
             program);
    // Rows were compared, not two empty sets.
    QVERIFY(program != bench::floors::importedRowsDigest(programCopy.path() + "/dati/", 1 << 30, 1 << 30));
  }

  // The search's floor finds the requesters the program's search shows, in the list's order
  // (the shown name, the same name by key): persons and bodies, names shared by several,
  // the other kind's name, a prefix that is a whole name or runs into the first name.
  void searchFloorFindsWhatTheProgramShows_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("byName");
    QTest::addColumn<int>("found");
    // With "ROS" by name, 7 of the 8 inserted rows match. Only BIANCHI ROSA is left out, because
    // ROSA there is a first name, not a surname or a denomination.
    QTest::newRow("cognome") << "ROS" << true << 7;
    QTest::newRow("cognome e denominazione") << "ROSSI" << true << 5;
    QTest::newRow("nel nome") << "ROSSI M" << true << 1;
    QTest::newRow("altro nome") << "BETA" << true << 1;
    QTest::newRow("nessuno") << "ZZZ" << true << 0;
    // With "RSS" by code, the matches are the two RSSMRA rows, RSSNNA and RSSLCU, giving 4. BNCRSO
    // is not matched, because the prefix must start the code.
    QTest::newRow("codice") << "RSS" << false << 4;
    QTest::newRow("partita IVA") << "098" << false << 1;
  }
  void searchFloorFindsWhatTheProgramShows() {
    QFETCH(QString, prefix);
    QFETCH(bool, byName);
    QFETCH(int, found);
    bench::SyntheticArchive archive;
    bench::build(archive, 2, 1, 1);
    platform::ScriptedOperator op;
    Tdm dm(archive.programFolder(), kToday, op);
    platform::Statement st = dm.Database1.prepare(
        "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, AZ_DENOMINAZIONE) "
        "VALUES (?1, ?2, ?3, ?4, ?5)");
    // The first and sixth rows are identical, so two requesters share a shown name and must be
    // ordered by key. The third row is a person that also carries a denomination, and the seventh
    // is a body whose name equals a person's.
    const QList<QStringList> rows = {{"P", "RSSMRA80A01H501U", "ROSSI", "MARIO", ""},
                                     {"A", "01234567890", "", "", "ROSA SRL"},
                                     {"P", "RSSNNA80A41H501X", "ROSSI", "ANNA", "BETA SNC"},
                                     {"A", "09876543210", "ROSSO", "", "ALFA SPA"},
                                     {"P", "BNCRSO80A41H501X", "BIANCHI", "ROSA", ""},
                                     {"P", "RSSMRA80A01H501U", "ROSSI", "MARIO", ""},
                                     {"A", "03333333333", "", "", "ROSSI MARIO"},
                                     {"P", "RSSLCU80A01H501X", "ROSSI", "LUCA", ""}};
    for (const QStringList& row : rows) {
      // Every row binds all five parameters, so nothing bound for one row carries over to the
      // next. The reset after each insert lets the one prepared statement be reused.
      for (int i = 0; i < row.size(); ++i) st.bind(i + 1, row[i]);
      st.exec();
      st.reset();
    }
    platform::Query& q = dm.Q1;
    // Rows are kept only while the search runs, so that valueAt can read every found row
    // afterwards; keeping them is then turned off again.
    q.setKeepRows(true);
    // byName decides which of the two search arguments receives the prefix; the other argument
    // gets an empty string.
    QVERIFY(registry::cercaAnagrafica(q, byName ? prefix : QString(), byName ? QString() : prefix));
    q.setKeepRows(false);
    std::vector<qint64> shown;
    for (int row = 0; row < q.recordCount(); ++row) shown.push_back(q.valueAt(row, "ID").toLongLong());
    q.close();
    QCOMPARE(int(shown.size()), found);

    const QString copy = archive.programFolder() + "copia/";
    QDir().mkpath(copy);
    QVERIFY(QFile::copy(dm.dataFolder() + "RICHIEDENTI.DAT", copy + "RICHIEDENTI.DAT"));
    bench::floors::prepareSearchCopy(copy);
    const bench::floors::Connection c(copy, {"RICHIEDENTI"}, false);
    // The floor must return the same IDs as the program's list, in the same order, not just the
    // same count.
    QCOMPARE(bench::floors::searchPrefix(c, prefix.toUtf8(), byName), shown);
  }

  // The records' floor composes the program's records: the file's detail records, byte for
  // byte, in each layout.
  void recordsFloorComposesTheProgramsRecords() {
    Layouts t;
    // Texts the file holds in Windows-1252 and small letters it raises.
    // (The surnames keep their first consonants, and so their holders' codes.)
    t.change(
        "UPDATE RICHIEDENTI SET PERS_COGNOME = lower(PERS_COGNOME) || ' Dèll''Àncora' WHERE "
        "ID_RICHIEDENTE BETWEEN 2 AND 5");
    // Every seventh request gets an address containing a euro sign.
    t.change("UPDATE RICHIESTE SET INDIRIZZO_UBI = 'via € 5' WHERE ID_RICHIESTA % 7 = 0");
    platform::ScriptedOperator op;
    Tdm dm(t.archive.programFolder(), kToday, op);
    dm.config.ente = {
        "COMUNE DI PROVA", "VIA ROMA 1", "00100", "ROMA", "RM", "00112233445", "", "", "", "", "H501"};
    for (int id = 1; id <= 4; ++id) {
      // Locating the declaration makes it the current row, and CreateFileTrasmissione writes its
      // file from that row.
      QVERIFY(dm.ttDENUNCE.locate({"ID_DENUNCIA"}, {id}));
      const QString path = transmission::CreateFileTrasmissione(
          dm, {{}, [] { return data::DatiInvio{"0", "0", "", 0, "", QDate()}; }, {}});
      // When no file is written, the popups the program raised are shown as the reason.
      QVERIFY2(!path.isEmpty(), qPrintable(op.popups().join(" | ")));
      const QByteArray program = fileBytes(path);
      // The first line's length, including its newline, must be one of the two layouts' lengths.
      // The records passed to composeRecords are two bytes shorter than that.
      const int line = int(program.indexOf('\n')) + 1;
      QVERIFY(line == 370 || line == 1800);
      const QString copy = t.archive.programFolder() + "copia.txt";
      int records = 0;
      bench::floors::composeRecords(t.dataFolder(), id, line - 2, copy, &records);
      QCOMPARE(records, kRequests / 4);
      // The header's length is dropped from the start and the same length again from the end, so
      // exactly the detail records between the first and last lines are compared byte for byte.
      QCOMPARE(fileBytes(copy), program.mid(line, program.size() - 2 * line));
    }
  }

  // The check's floor finds what the program's check finds, counted alike, on the bench's
  // data and on each kind of value that the check or the record refuses.
  void checkFloorFindsWhatTheProgramFinds_data() {
    // Each row is SQL applied to the archive before the check runs, and an empty row leaves the
    // data as built. The modulo conditions spoil only some requests, so correct and faulty
    // requests stay mixed within each declaration.
    QTest::addColumn<QString>("sql");
    QTest::newRow("as built") << "";
    QTest::newRow("holder gone") << "UPDATE RICHIESTE SET ID_RICHIEDENTE = 9999 WHERE ID_RICHIESTA % 5 = 0";
    QTest::newRow("no holder") << "UPDATE RICHIESTE SET ID_RICHIEDENTE = 0 WHERE ID_RICHIESTA % 5 = 1";
    QTest::newRow("kind of holder")
        << "UPDATE RICHIEDENTI SET TIPO_RICHIEDENTE = 'X' WHERE ID_RICHIEDENTE = 3";
    QTest::newRow("character the file cannot hold")
        << "UPDATE RICHIEDENTI SET PERS_COGNOME = 'ROSSI ☃', AZ_DENOMINAZIONE = 'DITTA ☃' WHERE "
           "ID_RICHIEDENTE IN (1, 2)";
    QTest::newRow("control character") << "UPDATE RICHIESTE SET INDIRIZZO_UBI = 'VIA' || char(9) WHERE "
                                          "ID_RICHIESTA % 3 = 0";
    QTest::newRow("person's code") << "UPDATE RICHIEDENTI SET PERS_CF = 'RSSMRA80A01H501X' WHERE "
                                      "TIPO_RICHIEDENTE = 'P' AND ID_RICHIEDENTE % 2 = 0";
    QTest::newRow("code not the data's")
        << "UPDATE RICHIEDENTI SET PERS_NOME = 'ALTRO' WHERE ID_RICHIEDENTE % 3 = 0";
    QTest::newRow("body's code")
        << "UPDATE RICHIEDENTI SET PERS_CF = '12345678901' WHERE TIPO_RICHIEDENTE = 'A'";
    QTest::newRow("municipalities") << "UPDATE RICHIESTE SET ID_COMUNE_CAT = 0, ID_COMUNE_FISCALE = 99999, "
                                       "ID_COMUNE_AMM = 0 WHERE ID_RICHIESTA % 4 = 0";
    QTest::newRow("holder's municipality") << "UPDATE RICHIEDENTI SET ID_COMUNE = 0, ID_COMUNE_AZ = 0";
    QTest::newRow("codes") << "UPDATE RICHIESTE SET QUALIFICA_RICHIEDENTE = '9', TIPO_UNITA = 'X', "
                              "TIPO_PART = 'Q', COD_ASSENZA_CAT = '7' WHERE ID_RICHIESTA % 3 = 0";
    QTest::newRow("cadastral data")
        << "UPDATE RICHIESTE SET FOGLIO = 0, PARTICELLA = (ID_RICHIESTA % 2) * 5, "
           "COD_ASSENZA_CAT = CASE WHEN ID_RICHIESTA % 3 = 0 THEN '1' ELSE '' END";
    QTest::newRow("numbers") << "UPDATE RICHIESTE SET FOGLIO = 1234567, MESI_FATT = 13 - ID_RICHIESTA % 15, "
                                "CONSUMO_ANNUO = -5 WHERE ID_RICHIESTA % 2 = 0";
    QTest::newRow("text in a number")
        << "UPDATE RICHIESTE SET FOGLIO = 'ABC', KW = '1,5' WHERE ID_RICHIESTA % 2 = 0";
    QTest::newRow("dates")
        << "UPDATE RICHIESTE SET DATA_ATTIVAZIONE = CASE ID_RICHIESTA % 3 WHEN 0 THEN NULL "
           "WHEN 1 THEN '2031-01-01' ELSE '2012-02-30' END";
    QTest::newRow("contracts")
        << "UPDATE RICHIESTE SET TIPO_CONTRATTO = CASE WHEN ID_RICHIESTA % 2 = 0 THEN '' "
           "ELSE '2' END, DATA_ATTIVAZIONE = '2012-03-01', COD_UTENTE = '', "
           "ESTREMI_CONTRATTO = ' ', COD_MERCEOLOGICO = 0, INDIRIZZO_UBI = ''";
  }
  // The check judges most requests from their values taken straight from the row: every
  // finding, its text, order, holder and rule, is the one of the same request read whole.
  void checkFindsWhatRequestsReadWholeGive_data() {
    // This check reuses all of the floor test's rows and adds four more.
    checkFloorFindsWhatTheProgramFinds_data();
    QTest::newRow("blank beyond ASCII")
        << "UPDATE RICHIESTE SET COD_UTENTE = char(160), ESTREMI_CONTRATTO = ' ' || char(8195) "
           "WHERE ID_RICHIESTA % 2 = 0";
    QTest::newRow("long and numeric codes")
        << "UPDATE RICHIESTE SET TIPO_UNITA = 'UNCODICEDITANTELETTERE', TIPO_CONTRATTO = 3, "
           "QUALIFICA_RICHIEDENTE = 'È' WHERE ID_RICHIESTA % 3 = 0";
    QTest::newRow("numbers beyond the record")
        << "UPDATE RICHIESTE SET MESI_FATT = 5000000000, CONSUMO_ANNUO = 2.5, ID_COMUNE_CAT = '12' "
           "WHERE ID_RICHIESTA % 4 = 0";
    QTest::newRow("dates beyond the year")
        << "UPDATE RICHIESTE SET DATA_ATTIVAZIONE = '2030-12-31T00', TIPO_CONTRATTO = '2', MESI_FATT = 0, "
           "CONSUMO_ANNUO = 7 WHERE ID_RICHIESTA % 2 = 1";
  }
  void checkFindsWhatRequestsReadWholeGive() {
    QFETCH(QString, sql);
    Layouts t;
    // The change is applied before Tdm opens the archive, so the program reads the altered data.
    if (!sql.isEmpty()) t.change(sql.toUtf8().constData());
    platform::ScriptedOperator op;
    Tdm dm(t.archive.programFolder(), kToday, op);
    for (int id = 1; id <= 4; ++id) {
      const std::optional<verifica::EsitoVerifica> program = verifica::verificaDenuncia(dm, id);
      QVERIFY(program);
      // Every request read whole and judged by every rule, the record's built again.
      platform::Statement d =
          dm.Database1.prepare(QStringLiteral("SELECT * FROM DENUNCE WHERE ID_DENUNCIA = :d"));
      d.bind(QStringLiteral("d"), id);
      QVERIFY(d.step());
      data::StatementReader row(d);
      transmission::Fornitura fornitura;
      fornitura.denuncia = data::readDenuncia(row);
      fornitura.ente = dm.config.ente;
      fornitura.today = dm.today();
      verifica::VerificaInvio whole(fornitura);
      // The expected list starts from what `whole` yields before any request is judged. giudica
      // then appends the findings of each request in the order DetailSource gives them.
      QList<verifica::Constatazione> expected = whole.prendiConstatazioni();
      transmission::DetailSource source(dm.Database1, id);
      transmission::DettaglioInput input;
      input.serviceCode = fornitura.denuncia.TIPO;
      while (source.next(input)) {
        // The municipalities are resolved before each request is judged, since some rules look at
        // them.
        source.resolveComuni(input);
        whole.giudica(input, expected);
      }
      const QList<verifica::Constatazione>& got = program->constatazioni;
      QCOMPARE(got.size(), expected.size());
      for (qsizetype i = 0; i < got.size(); ++i) {
        const verifica::Constatazione &a = got[i], &b = expected[i];
        const QString where = QStringLiteral("denuncia %1, constatazione %2").arg(id).arg(i);
        // The findings must match field by field and in the same position. On failure, the message
        // prints both the program's finding and the expected one.
        QVERIFY2(a.ID_RICHIESTA == b.ID_RICHIESTA && a.gravita == b.gravita && a.campo == b.campo &&
                     a.messaggio == b.messaggio && a.regola == b.regola && a.titolare == b.titolare &&
                     a.valore == b.valore && a.campoRichiedente == b.campoRichiedente,
                 qPrintable(where + ": " + a.regola + " " + a.campo + " " + a.messaggio + " | " + b.regola +
                            " " + b.campo + " " + b.messaggio));
      }
      // Beyond the single findings, the totals of errors and warnings and the number of requests
      // with errors must also agree.
      QCOMPARE(program->errori(), whole.esito().errori());
      QCOMPARE(program->avvisi(), whole.esito().avvisi());
      QCOMPARE(program->richiesteConErrori, whole.esito().richiesteConErrori);
    }
  }
  void checkFloorFindsWhatTheProgramFinds() {
    QFETCH(QString, sql);
    Layouts t;
    if (!sql.isEmpty()) t.change(sql.toUtf8().constData());
    platform::ScriptedOperator op;
    Tdm dm(t.archive.programFolder(), kToday, op);
    for (int id = 1; id <= 4; ++id) {
      const std::optional<verifica::EsitoVerifica> program = verifica::verificaDenuncia(dm, id);
      QVERIFY(program);
      // The floor is run on the data folder directly, with the program's archive also open.
      const bench::floors::CheckFigures bare = bench::floors::checkDeclaration(t.dataFolder(), id);
      // The Ente's findings are the declaration's, once: the floor leaves them out.
      int ente = 0;
      // Findings with ID_RICHIESTA 0 are the Ente's, and they are counted once for the whole
      // declaration.
      for (const verifica::Constatazione& c : program->constatazioni) ente += c.ID_RICHIESTA == 0;
      const QString where = QStringLiteral("denuncia %1").arg(id);
      QCOMPARE(bare.richieste, program->richieste);
      // The Ente's findings are subtracted only from the errors, and the warnings are compared
      // without that deduction. For both checks to hold, every Ente finding must therefore be an
      // error.
      QVERIFY2(bare.errori == program->errori() - ente, qPrintable(QStringLiteral("%1: %2 errori contro %3")
                                                                       .arg(where)
                                                                       .arg(bare.errori)
                                                                       .arg(program->errori() - ente)));
      QVERIFY2(
          bare.avvisi == program->avvisi(),
          qPrintable(
              QStringLiteral("%1: %2 avvisi contro %3").arg(where).arg(bare.avvisi).arg(program->avvisi())));
      // The number of requests with at least one error must match too, not only the error count.
      QCOMPARE(bare.richiesteConErrori, program->richiesteConErrori);
    }
  }
};

VELARO_TEST(FloorTest)
#include "FloorTest.moc"
