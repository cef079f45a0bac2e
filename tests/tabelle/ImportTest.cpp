// The import of tables into the archive: municipalities by name, code and ISTAT code,
// duplicates skipped or updated, refused rows saved with their reason, a cancellation that
// leaves the archive byte for byte as it was, and declarations exported and imported back
// into an empty archive as the same requests and requesters.

#include <QDirIterator>
#include <QTest>

#include "TestFolder.h"
#include "TestMain.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "tabelle/Export.h"
#include "tabelle/TableImport.h"
#include "tabelle/ZipPart.h"

using namespace tabelle;
using testing::TestFolder;

namespace {
const QDate kToday(2025, 4, 10);

// A program folder with its archive, and the import as the window and velaro-cli run it.
struct Archive {
  TestFolder folder;
  platform::ScriptedOperator op;
  // Members are built in declaration order, and dm takes folder.path() and op in its constructor,
  // so folder and op must stay declared above it.
  Tdm dm{folder.path(), kToday, op};

  // Opens the table and takes its first row as the header. It guesses the column mapping from the
  // header texts and hands the remaining rows to importRows. If the file cannot be opened, it
  // returns an outcome whose only content is the error, so callers check r.error before the
  // counts. headersOut gives the header texts to a caller that later writes refused rows with the
  // same columns.
  ImportOutcome importFile(const QString& path, ImportSettings s, const ImportEvents& events = {},
                           QStringList* headersOut = nullptr) {
    QString error;
    auto reader = openTable(path, {}, &error);
    if (!reader) {
      ImportOutcome failed;
      failed.error = error;
      return failed;
    }
    Row header;
    int n = 0;
    // Consuming the header here makes importRows start at the first data row; the header's own
    // number in n is not used.
    reader->next(header, n);
    const QStringList headers = headerTexts(header);
    if (headersOut) *headersOut = headers;
    return importRows(dm, *reader, headers, guessMapping(headers), s, events);
  }
  // Each call overwrites tabella.csv, so successive imports into one Archive each read only the
  // bytes passed to that call.
  ImportOutcome importCsv(const QByteArray& csv, ImportSettings s, const ImportEvents& events = {}) {
    folder.writeFile("tabella.csv", csv);
    return importFile(folder.file("tabella.csv"), s, events);
  }
  // Returns the first column of the first row, or a null QVariant when the query yields no row;
  // toInt() of that null gives 0.
  QVariant scalar(const QString& sql) {
    platform::Statement st = dm.Database1.prepare(sql);
    return st.step() ? st.column(0) : QVariant();
  }
  // The key of the municipality with this code, or 0 when COMUNI has no such code.
  int comune(const QString& codice) {
    return scalar("SELECT ID FROM COMUNI WHERE CODICE = '" + codice + "'").toInt();
  }
  // Every row of a query as "FIELD=value;..." with the requester's code in place of its key.
  QStringList rows(const QString& sql) {
    QStringList out;
    platform::Statement st = dm.Database1.prepare(sql);
    while (st.step()) {
      QStringList cells;
      for (int i = 0; i < st.columnCount(); ++i)
        cells << st.columnName(i) + '=' + (st.columnIsNull(i) ? QStringLiteral("NULL") : st.columnText(i));
      out << cells.join(';');
    }
    return out;
  }
  // The bytes of every file of the data folder.
  QMap<QString, QByteArray> files() {
    QMap<QString, QByteArray> out;
    // Only the files directly in the data folder are read, not its subfolders. The map is keyed
    // and sorted by file name, so two snapshots compare equal whatever order the iterator visits
    // them in.
    for (QDirIterator it(folder.dataPath(), QDir::Files); it.hasNext();) {
      const QString f = it.next();
      QFile file(f);
      file.open(QIODevice::ReadOnly);
      out.insert(QFileInfo(f).fileName(), file.readAll());
    }
    return out;
  }
};

// Every other field of ImportSettings keeps its default, such as the duplicate mode, dryRun and
// newDenuncia.
ImportSettings settings(const QString& servizio = "GAS", int anno = 2024) {
  ImportSettings s;
  s.servizio = servizio;
  s.anno = anno;
  return s;
}

// Eleven ';'-separated column titles, which guessMapping has to recognise for every import in this
// file.
const QByteArray kHeader =
    "Codice fiscale;Cognome;Nome;Comune del domicilio fiscale;Estremi del contratto;Tipologia contratto;"
    "Data attivazione;Tipologia di utenza;Indirizzo;Comune catastale;Importo\n";

// One row in kHeader's column order. Only the fiscal code, the fiscal domicile, the contract
// references (column 4) and the amount vary. For example, contract("X", "H501", "C-1") gives
// "X;Rossi;Mario;H501;C-1;1;15/03/2020;1;Via Roma 1;H501;100".
QByteArray contract(const QByteArray& cf, const QByteArray& comune, const QByteArray& estremi,
                    const QByteArray& importo = "100") {
  return cf + ";Rossi;Mario;" + comune + ";" + estremi + ";1;15/03/2020;1;Via Roma 1;H501;" + importo + "\n";
}

// Each finding as its line text, which the tests match in the form "row;column;value;reason".
QStringList reasons(const ImportOutcome& r) {
  QStringList out;
  for (const Finding& f : r.findings) out << f.line();
  return out;
}

// The columns compared after a round trip: everything the import sets, the requester by
// its code.
const QString kRequestColumns =
    "p.PERS_CF, r.ID_COMUNE_FISCALE, r.QUALIFICA_RICHIEDENTE, r.COD_UTENTE, r.COD_MERCEOLOGICO, "
    "r.DATA_ATTIVAZIONE, "
    "r.TIPOLOGIA_UTENZA, r.ID_COMUNE_AMM, r.ID_COMUNE_CAT, r.INDIRIZZO_UBI, r.TIPO_UNITA, r.SEZIONE, "
    "r.FOGLIO, "
    "r.PARTICELLA, r.SUBALTERNO, r.EST_PART, r.TIPO_PART, r.COD_ASSENZA_CAT, r.MESI_FATT, r.KW, "
    "r.CONSUMO_ANNUO, "
    "r.ESTREMI_CONTRATTO, r.TIPO_CONTRATTO";
// Requesters are compared in key order, so the import must create them in the same order as the
// source archive holds them.
const QString kRequesterColumns =
    "TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, PERS_DNASCITA, PERS_CNASCITA, "
    "PERS_PNASCITA, "
    "ID_COMUNE, AZ_DENOMINAZIONE, AZ_COMUNE, AZ_PROVINCIA, ID_COMUNE_AZ";
}  // namespace

class ImportTest : public QObject {
  Q_OBJECT
 private slots:
  // Each case puts value into the fiscal-domicile column of a single data row, so every finding
  // names row 2, the header being row 1. finding is checked only when no municipality is expected.
  void comuni_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("codice");  // of the municipality stored; empty: none
    QTest::addColumn<QString>("finding");
    QTest::newRow("name with its accent") << QByteArray("Forlì") << "D704"
                                          << "";
    QTest::newRow("unknown name") << QByteArray("Forlimpopolo") << ""
                                  << "2;Comune del domicilio fiscale;FORLIMPOPOLO;Comune non trovato";
    QTest::newRow("name as the list writes it") << QByteArray("forli'") << "D704"
                                                << "";
    QTest::newRow("name and province") << QByteArray("Calliano (TN)") << "B419"
                                       << "";
    QTest::newRow("homonym in the other province") << QByteArray("CALLIANO (AT)") << "B418"
                                                   << "";
    QTest::newRow("cadastral code") << QByteArray("h501") << "H501"
                                    << "";
    QTest::newRow("unknown code")
        << QByteArray("Z999") << ""
        << "2;Comune del domicilio fiscale;Z999;Comune non trovato: codice catastale sconosciuto";
    QTest::newRow("ISTAT code") << QByteArray("058091") << "H501"
                                << "";
    QTest::newRow("ISTAT code kept as a number") << QByteArray("58091") << "H501"
                                                 << "";
    QTest::newRow("ISTAT code of the first province") << QByteArray("1001") << "A074"
                                                      << "";
    QTest::newRow("unknown ISTAT code")
        << QByteArray("058999") << ""
        << "2;Comune del domicilio fiscale;058999;Comune non trovato: codice ISTAT sconosciuto";
  }
  void comuni() {
    QFETCH(QByteArray, value);
    QFETCH(QString, codice);
    QFETCH(QString, finding);
    Archive a;
    const ImportOutcome r = a.importCsv(kHeader + contract("RSSMRA80A01H501U", value, "C-1"), settings());
    // A refused row is a finding, not an error: the error stays empty even in the cases that
    // refuse the row.
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    if (codice.isEmpty()) {
      // The fiscal domicile is required: the row is refused, with the reason.
      QCOMPARE(r.scartate, 1);
      QVERIFY2(reasons(r).contains(finding), qPrintable(reasons(r).join('\n')));
      // A refused case reports two findings: the specific one, which may show the value
      // upper-cased, and a generic one that repeats the value exactly as written.
      QVERIFY(reasons(r).contains("2;Comune del domicilio fiscale;" + QString::fromUtf8(value) +
                                  ";Dato mancante o non valido: Comune del domicilio fiscale"));
    } else {
      QCOMPARE(r.importate, 1);
      QCOMPARE(a.scalar("SELECT ID_COMUNE_FISCALE FROM RICHIESTE").toInt(), a.comune(codice));
    }
  }

  // importo is the CONSUMO_ANNUO of C-1 after the second import: Skip keeps the first import's
  // 100, Update takes the new 250.
  void duplicates_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("importo");
    QTest::addColumn<QString>("finding");
    QTest::newRow("skipped") << int(Duplicates::Skip) << 100
                             << "2;;C-1;Richiesta già presente nella denuncia: saltata";
    QTest::newRow("updated") << int(Duplicates::Update) << 250
                             << "2;;C-1;Richiesta già presente nella denuncia: aggiornata";
  }
  void duplicates() {
    QFETCH(int, mode);
    QFETCH(int, importo);
    QFETCH(QString, finding);
    Archive a;
    // Both contracts share one fiscal code, so the first row creates the requester and the second
    // reuses it, hence one new and one reused.
    ImportOutcome r = a.importCsv(
        kHeader + contract("RSSMRA80A01H501U", "H501", "C-1") + contract("RSSMRA80A01H501U", "H501", "C-2"),
        settings());
    QCOMPARE(r.importate, 2);
    QCOMPARE(r.richiedentiNuovi, 1);
    QCOMPARE(r.richiedentiRiusati, 1);
    ImportSettings s = settings();
    s.duplicates = Duplicates(mode);
    // The same contract again, with another amount, in the same open declaration.
    r = a.importCsv(kHeader + contract("RSSMRA80A01H501U", "H501", "C-1", "250"), s);
    QCOMPARE(r.importate, 0);
    QCOMPARE(r.scartate, 0);
    // Summing the two counters lets one check serve both modes; the finding below tells which one
    // acted.
    QCOMPARE(r.saltate + r.aggiornate, 1);
    QVERIFY2(reasons(r).contains(finding), qPrintable(reasons(r).join('\n')));
    // Neither a request nor a declaration was added: without newDenuncia, the import went into the
    // declaration already there.
    QCOMPARE(a.scalar("SELECT count(*) FROM RICHIESTE").toInt(), 2);
    QCOMPARE(a.scalar("SELECT count(*) FROM DENUNCE").toInt(), 1);
    QCOMPARE(a.scalar("SELECT CONSUMO_ANNUO FROM RICHIESTE WHERE ESTREMI_CONTRATTO = 'C-1'").toInt(),
             importo);
    // In another declaration the same contract is no duplicate.
    s.newDenuncia = true;
    r = a.importCsv(kHeader + contract("RSSMRA80A01H501U", "H501", "C-1"), s);
    QCOMPARE(r.importate, 1);
    QCOMPARE(a.scalar("SELECT count(DISTINCT ID_DENUNCIA) FROM RICHIESTE").toInt(), 2);
  }

  // A refused row goes to the file of refused rows with its columns and a "Motivo".
  void refusedRows_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("xlsx") << "scarti.xlsx";
    QTest::newRow("csv") << "scarti.csv";
  }
  // Three rows: a good one, one whose amount is the word "dieci", and one with an empty fiscal
  // code. Only the last two are refused. They are read back through openTable in the same format
  // they were written in.
  void refusedRows() {
    QFETCH(QString, file);
    Archive a;
    QStringList headers;
    a.folder.writeFile("tabella.csv", kHeader + contract("RSSMRA80A01H501U", "H501", "C-1") +
                                          contract("RSSMRA80A01H501U", "H501", "C-2", "dieci") +
                                          contract("", "H501", "C-3"));
    const ImportOutcome r = a.importFile(a.folder.file("tabella.csv"), settings(), {}, &headers);
    QCOMPARE(r.importate, 1);
    QCOMPARE(r.scartate, 2);
    QString error;
    // The file name given selects the format; the same refused list is written to both .xlsx and
    // .csv.
    QVERIFY2(writeRefused(a.folder.file(file), headers, r.refused, &error), qPrintable(error));
    auto reader = openTable(a.folder.file(file), {}, &error);
    QVERIFY2(reader, qPrintable(error));
    Row row;
    int n = 0;
    QVERIFY(reader->next(row, n));
    QCOMPARE(headerTexts(row), headers + QStringList{"Motivo"});
    QVERIFY(reader->next(row, n));
    // Column 4 holds the contract references, so it identifies which row came back.
    QCOMPARE(row[4].text, QStringLiteral("C-2"));
    QCOMPARE(row.last().text, QStringLiteral("Numero non valido"));
    QVERIFY(reader->next(row, n));
    QCOMPARE(row[4].text, QStringLiteral("C-3"));
    QCOMPARE(row.last().text, QStringLiteral("Codice fiscale del titolare mancante"));
    QVERIFY(!reader->next(row, n));
  }

  // Cancelled mid-way, or only tried: every file of the archive as it was.
  void nothingWritten_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("trial") << false;
  }
  void nothingWritten() {
    QFETCH(bool, cancel);
    Archive a;
    // One committed request makes the archive non-empty before the snapshot, so the check also
    // covers data that existed before the import.
    a.importCsv(kHeader + contract("RSSMRA80A01H501U", "H501", "C-0"), settings());
    QByteArray csv = kHeader;
    for (int i = 1; i <= 50; ++i)
      csv += contract(QStringLiteral("RSSMRA80A01H5%1U").arg(i, 2, 10, QChar('0')).toLatin1(), "H501",
                      "C-" + QByteArray::number(i));
    const QMap<QString, QByteArray> before = a.files();
    ImportSettings s = settings();
    s.dryRun = !cancel;
    // A new declaration makes every row a new request, not a duplicate of C-0.
    s.newDenuncia = true;
    ImportEvents events;
    int done = 0;
    // progress records the number of rows done. cancelRequested turns true once 20 have been
    // reported, which ties the expected 20 imported rows to that report.
    events.progress = [&done](int rows) { done = rows; };
    if (cancel) events.cancelRequested = [&done] { return done >= 20; };
    const ImportOutcome r = a.importCsv(csv, s, events);
    QCOMPARE(r.cancelled, cancel);
    QCOMPARE(r.committed, false);
    QCOMPARE(r.importate, cancel ? 20 : 50);
    // Comparing the raw bytes of every data file catches any write that reached the files, even
    // one whose rows were taken back.
    QCOMPARE(a.files(), before);
    QCOMPARE(a.scalar("SELECT count(*) FROM RICHIESTE").toInt(), 1);
  }

  // The cells of an XLSX export, written straight from the archive's bytes, are those the
  // spreadsheet writer makes of the values as the program reads them: texts with accents,
  // characters beyond 16 bits, bytes that are not UTF-8 or that start with a byte order
  // mark, a number in a text column, dates that do not exist or are not kept as dates, a
  // municipality key with no municipality, text in a number column, empty and missing values.
  void xlsxCellsAsTheValuesGiveThem() {
    Archive a;
    platform::Database& db = a.dm.Database1;
    // A declaration inserted directly into an empty archive receives key 1, the key passed to
    // exportDenuncia below.
    db.exec(
        QStringLiteral("INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, DATA_CREAZIONE, STATO) "
                       "VALUES (2024, 'GAS', 1, 'Distinta', '2025-01-10', 'A')"));
    const int roma = a.comune("H501");
    // Each string is an SQL expression pasted into the statement as it stands, so quoted texts,
    // blobs cast to text, bare numbers and NULL each reach the archive with their own storage
    // type.
    const QList<std::tuple<QString, QString, QString, QString>> odd = {
        // surname, address, activation date, kW
        {"'FORLÌ – “È” 😀'", "'Via Roma, 1'", "'2024-02-29'", "3"},
        {"CAST(X'C341' AS TEXT)", "123", "'2024-02-30'", "'abc'"},
        {"CAST(X'EDA080' AS TEXT)", "1.5", "'2024-2-3'", "NULL"},
        {"CAST(X'C0AF' AS TEXT)", "''", "''", "-7"},
        {"CAST(X'EFBBBF414243' AS TEXT)", "'é'", "20240101", "0"},
        {"CAST(X'F09F9880F4908080' AS TEXT)", "'  '", "NULL", "2147483648"},
        {"'A' || char(0) || 'B'", "'x' || char(10) || 'y'", "'0000-01-01'", "12"}};
    for (const auto& [cognome, indirizzo, data, kw] : odd) {
      db.exec(QStringLiteral("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, "
                             "ID_COMUNE) VALUES ('P', 'RSSMRA80A01H501U', %1, 'MARIO', %2)")
                  .arg(cognome)
                  .arg(roma));
      // last_insert_rowid() still refers to the requester inserted just above, so each request
      // belongs to its own requester.
      db.exec(
          QStringLiteral("INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, ID_COMUNE_CAT, INDIRIZZO_UBI, "
                         "DATA_ATTIVAZIONE, KW) VALUES (1, last_insert_rowid(), %1, %2, %3, %4)")
              .arg(cognome.startsWith("'A'") ? 99999 : roma)
              .arg(indirizzo, data, kw));
    }
    QString error;
    QVERIFY2(exportDenuncia(a.dm, 1, a.folder.file("denuncia.xlsx"), &error), qPrintable(error));

    // The same rows as values, through the writer every other list uses.
    QList<Column> columns;
    QStringList select;
    // One sheet column and one query column per import target, in the same order, so column c of
    // the query is targets()[c]. Date targets become date columns, Integer and Amount targets
    // become number columns, and every other target becomes a text column. A requester field is
    // read through p, a request field through r.
    for (const Target& t : targets()) {
      columns.append({t.header, t.kind == Target::Kind::Date ? Column::Type::Date
                                : t.kind == Target::Kind::Integer || t.kind == Target::Kind::Amount
                                    ? Column::Type::Number
                                    : Column::Type::Text});
      select << QString(t.requester ? "p." : "r.") + t.field;
    }
    auto writer = SheetWriter::create(a.folder.file("valori.xlsx"), columns, &error);
    QVERIFY2(writer, qPrintable(error));
    // LEFT JOIN keeps every request even if its requester is missing. Ordering by key follows the
    // order of insertion.
    platform::Statement st = db.prepare("SELECT " + select.join(", ") +
                                        " FROM RICHIESTE r LEFT JOIN RICHIEDENTI p USING (ID_RICHIEDENTE) "
                                        "ORDER BY r.ID_RICHIESTA");
    int rows = 0;
    while (st.step()) {
      ++rows;
      QVariantList values;
      for (int c = 0; c < columns.size(); ++c) {
        // Each value is converted the way the program reads it: NULL as an empty value and dates
        // parsed as ISO text. A text such as '2024-02-30' then gives an invalid QDate. Numbers are
        // taken with columnInt, and a municipality key is replaced by its code, or by an empty
        // value when no municipality has that key.
        if (st.columnIsNull(c)) {
          values << QVariant();
        } else if (columns[c].type == Column::Type::Date) {
          values << QDate::fromString(st.columnText(c), Qt::ISODate);
        } else if (columns[c].type == Column::Type::Number) {
          values << st.columnInt(c);
        } else if (targets()[c].kind == Target::Kind::Comune) {
          const QVariant code =
              a.scalar(QString("SELECT CODICE FROM COMUNI WHERE ID = %1").arg(st.columnInt(c)));
          values << (code.isNull() ? QVariant() : QVariant(code.toString()));
        } else {
          values << st.columnText(c);
        }
      }
      writer->addRow(values);
    }
    QCOMPARE(rows, int(odd.size()));
    QVERIFY2(writer->finish(&error), qPrintable(error));
    // Only the worksheet part is compared, so the other parts of the two zips may differ.
    auto sheet = [&](const QString& file) {
      return ZipArchive(a.folder.readFile(file)).read("xl/worksheets/sheet1.xml");
    };
    const QByteArray exported = sheet("denuncia.xlsx");
    QVERIFY(exported.contains("FORLÌ – “È” 😀"));
    QCOMPARE(exported, sheet("valori.xlsx"));
  }

  // A declaration of each service, with a person and a body among its holders and every
  // field set (or left empty), exported and imported into an empty archive: the same
  // requests and requesters, field by field.
  void roundTrip_data() {
    // One case per service code and file format, so each service goes through both CSV and XLSX.
    QTest::addColumn<QString>("servizio");
    QTest::addColumn<QString>("file");
    for (const QString& s : data::kServiceCodes)
      for (const char* f : {"denuncia.xlsx", "denuncia.csv"})
        QTest::addRow("%s %s", qPrintable(s), f) << s << f;
  }
  void roundTrip() {
    QFETCH(QString, servizio);
    QFETCH(QString, file);
    Archive source;
    platform::Database& db = source.dm.Database1;
    db.exec(
        QStringLiteral("INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, DATA_CREAZIONE, STATO) "
                       "VALUES (2024, '%1', 1, 'Distinta n. 1 / 2024', '2025-01-10', 'A')")
            .arg(servizio));
    // Both archives build COMUNI the same way, so these keys are also valid in the target archive.
    const int roma = source.comune("H501"), milano = source.comune("F205"), forli = source.comune("D704");
    // A person ('P') with birth data, and a body ('A') whose name holds ';', '&' and double quotes
    // and whose town has a doubled SQL quote. Both formats must escape these characters on export
    // and undo the escaping on import. Fields that do not apply to a holder's type are left empty
    // or NULL.
    db.exec(QStringLiteral("INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, "
                           "PERS_SESSO, PERS_DNASCITA, "
                           "PERS_CNASCITA, PERS_PNASCITA, ID_COMUNE, AZ_DENOMINAZIONE, AZ_COMUNE, "
                           "AZ_PROVINCIA, ID_COMUNE_AZ) VALUES "
                           "('P', 'RSSMRA80A01H501U', 'ROSSI', 'MARIO', 'M', '1980-01-01', 'ROMA', 'RM', %1, "
                           "'', '', '', NULL), "
                           "('A', '01234567890', '', '', '', NULL, '', '', NULL, 'ACQUE; GAS & C. \"SPA\"', "
                           "'FORLI''', 'FC', %2)")
                .arg(roma)
                .arg(forli));
    const QString insert = QStringLiteral(
        "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, ID_COMUNE_FISCALE, QUALIFICA_RICHIEDENTE, "
        "COD_UTENTE, "
        "COD_MERCEOLOGICO, DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, ID_COMUNE_AMM, ID_COMUNE_CAT, INDIRIZZO_UBI, "
        "TIPO_UNITA, SEZIONE, FOGLIO, PARTICELLA, SUBALTERNO, EST_PART, TIPO_PART, COD_ASSENZA_CAT, "
        "MESI_FATT, KW, "
        "CONSUMO_ANNUO, ESTREMI_CONTRATTO, TIPO_CONTRATTO) VALUES ");
    // The first request sets almost every field, including a leap day, an address with both ','
    // and ';', a negative consumption and codes with leading zeros. The second mixes NULLs with
    // empty texts, which rows() tells apart.
    db.exec(insert + QStringLiteral(
                         "(1, 1, %1, '1', '00123ABC', 3, '2024-02-29', '2', %2, %1, 'Via Roma, 1; int. 2', "
                         "'F', 'A', 12, 345, 6, NULL, 'E', '', 12, 1500, -30, '0042/2024', '2'), "
                         "(1, 2, %2, '', 'IT001E', NULL, '1999-12-31', '3', NULL, %2, 'Corso \"Italia\" 3', "
                         "'', '', NULL, NULL, NULL, NULL, '', '1', NULL, 0, 123456, 'C-9', '1')")
                         .arg(roma)
                         .arg(milano));
    QString error;
    int rows = 0;
    // The last argument receives the number of rows exported, one per request.
    QVERIFY2(exportDenuncia(source.dm, 1, source.folder.file(file), &error, &rows), qPrintable(error));
    QCOMPARE(rows, 2);

    Archive target;
    const ImportOutcome r = target.importFile(source.folder.file(file), settings(servizio, 2024));
    QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
    QVERIFY2(r.scartate == 0, qPrintable(reasons(r).join('\n')));
    QCOMPARE(r.importate, 2);
    // Both holders are created in the empty target archive; none is reused.
    QCOMPARE(r.richiedentiNuovi, 2);
    const QString requests = QStringLiteral(
                                 "SELECT %1 FROM RICHIESTE r JOIN RICHIEDENTI p USING (ID_RICHIEDENTE) "
                                 "ORDER BY r.ID_RICHIESTA")
                                 .arg(kRequestColumns);
    const QString requesters =
        QStringLiteral("SELECT %1 FROM RICHIEDENTI ORDER BY ID_RICHIEDENTE").arg(kRequesterColumns);
    // Requesters are compared by fiscal code rather than by key. Municipality keys, however, are
    // compared as raw IDs, so the two archives must number COMUNI alike.
    QCOMPARE(target.rows(requests), source.rows(requests));
    QCOMPARE(target.rows(requesters), source.rows(requesters));
    // The declaration created by the import carries the chosen service and year and state 'A',
    // read back as one concatenated text.
    QCOMPARE(target.scalar("SELECT TIPO || ANNO || STATO FROM DENUNCE").toString(), servizio + "2024A");
  }
};

VELARO_TEST(ImportTest)
#include "ImportTest.moc"
