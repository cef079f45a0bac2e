// Contracts imported from a CSV file and from an XLSX workbook of 100,000 rows (half of
// them repeating 20,000 holders) into an empty archive, against inserting the same rows
// with the plain SQLite API on a connection of its own; the memory of 10,000 rows beside
// that of 100,000; and a declaration of 100,000 requests exported to XLSX, against
// writing the same cells straight with libxlsxwriter.

#include <sqlite3.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <ctime>

#include "Archive.h"
#include "Bench.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "platform/SystemFiles.h"
#include "tabelle/Export.h"
#include "tabelle/TableImport.h"

namespace {
constexpr int kRows = 100000;
const QDate kToday(2026, 12, 11);

// Only plain files are copied, not subfolders. QFile::copy never overwrites an existing target, so
// every caller copies into a fresh directory. Each copy is then reopened read-write and its handle
// handed to platform::system::flushFile, so the copy is finished before the caller starts its
// clock.
void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files)) {
    const QString target = to + '/' + f.fileName();
    QFile::copy(f.filePath(), target);
    QFile copy(target);
    if (copy.open(QIODevice::ReadWrite)) platform::system::flushFile(copy.handle());
  }
}

// An empty archive (the municipalities only), made once; each run imports into a copy.
struct EmptyArchive {
  // Removed with its contents when the EmptyArchive is destroyed; the import runs and the floor
  // copy its dati folder, never write to it.
  QTemporaryDir dir;
  QStringList codes, names;
  // The Tdm lives only inside the constructor, so the archive's files are closed again before any
  // run copies them.
  EmptyArchive() {
    platform::ScriptedOperator op;
    Tdm dm(dir.path() + '/', kToday, op);
    // Ordered by ID, so codes[k] and names[k] always belong to the same municipality; row()
    // indexes both lists by the same kind of modulus.
    platform::Statement st = dm.Database1.prepare("SELECT CODICE, NOME FROM COMUNI ORDER BY ID");
    while (st.step()) codes << st.columnText(0), names << st.columnText(1);
  }
};

// Column 6 is the activation date and column 10 the invoiced amount; writeList types exactly those
// two as Date and Number, matching the QDate and the integer that row() puts there.
const QStringList kHeaders = {"Codice fiscale",
                              "Cognome",
                              "Nome",
                              "Comune del domicilio fiscale",
                              "Estremi del contratto",
                              "Tipologia contratto",
                              "Data di attivazione utenza",
                              "Tipologia di utenza",
                              "Indirizzo ubicazione utenza",
                              "Comune catastale di ubicazione utenza",
                              "Importo fatturato al netto dell'IVA"};

// Row i of the list: even rows repeat 20,000 holders, odd rows are holders met once; the
// fiscal domicile by name, the cadastral municipality by code.
QVariantList row(const EmptyArchive& e, int i) {
  // For example, i = 4 gives who = 2, and so does i = 40004 ((40004 / 2) % 20000 = 2): that is a
  // repeated holder. Odd i = 3 gives who = 20003, which no other row reaches. The number is then
  // zero-padded to 12 digits inside the fiscal code.
  const int who = i % 2 == 0 ? (i / 2) % 20000 : 20000 + i;
  return {QString("PRS%1X").arg(who, 12, 10, QChar('0')),
          QString("COGNOME%1").arg(who),
          QStringLiteral("NOME"),
          e.names[(who * 7) % e.names.size()],
          QString("CONTRATTO %1").arg(i),
          QStringLiteral("1"),
          QDate(2005, 1 + i % 12, 1 + i % 28),
          QStringLiteral("1"),
          QString("VIA DEI MILLE %1").arg(i % 300),
          e.codes[(i * 3) % e.codes.size()],
          100 + i % 5000};
}

// Returns the error text, empty when the file was written. When SheetWriter::create fails, w is
// null, no row is added, and create's own message comes back.
QString writeList(const EmptyArchive& e, const QString& path, int rows) {
  QList<tabelle::Column> columns;
  for (const QString& h : kHeaders) columns.append({h, tabelle::Column::Type::Text});
  columns[6].type = tabelle::Column::Type::Date;
  columns[10].type = tabelle::Column::Type::Number;
  QString error;
  auto w = tabelle::SheetWriter::create(path, columns, &error);
  for (int i = 0; w && i < rows; ++i) w->addRow(row(e, i));
  if (w) w->finish(&error);
  return error;
}

// One import run: what importRows reported, its wall seconds, the memory it added over the
// resident size before it, and the process CPU seconds.
struct Run {
  tabelle::ImportOutcome outcome;
  double seconds = 0;
  double peak = 0;
  double cpu = 0;  // on a shared machine the wall time waits for others
};

// The copy of the empty archive and the opening of the data module come before the clock starts,
// so only reading the list and importing are timed.
Run importOnce(const EmptyArchive& e, const QString& list, QTemporaryDir& copy) {
  copyFolder(e.dir.path() + "/dati", copy.path() + "/dati");
  platform::ScriptedOperator op;
  Tdm dm(copy.path() + '/', kToday, op);
  const double before = bench::residentMegabytes();
  bench::resetPeakMemory();
  QElapsedTimer t;
  t.start();
  const std::clock_t cpu = std::clock();
  QString error;
  // No options are passed, and the reader is used without a null check, so the list written by
  // writeList must open.
  auto reader = tabelle::openTable(list, {}, &error);
  tabelle::Row header;
  int n = 0;
  // The first row of the list is taken as its header; tabelle::headerTexts turns it into the texts
  // that guessMapping matches to fields.
  reader->next(header, n);
  const QStringList headers = tabelle::headerTexts(header);
  tabelle::ImportSettings s;
  s.servizio = "GAS";
  s.anno = 2024;
  // As the window imports once its check pass has listed the warnings of the check
  // before sending.
  s.checkBeforeSending = false;
  Run r;
  r.outcome = tabelle::importRows(dm, *reader, headers, tabelle::guessMapping(headers), s);
  r.seconds = t.nsecsElapsed() / 1e9;
  r.cpu = double(std::clock() - cpu) / CLOCKS_PER_SEC;
  // The rise of the peak over the resident size just before the import, not the absolute peak, so
  // the data module's own memory is left out.
  r.peak = bench::peakMegabytes() - before;
  return r;
}

// The rows the import stored, inserted again into a fresh copy through a connection of the
// bench's own: one prepared statement per table, one transaction, the archive's own
// journal and sync settings.
double floorSeconds(const EmptyArchive& e, const QString& imported) {
  // Rows in the column order of the two INSERTs below, read from the archive the last import left,
  // so the floor stores exactly what the program stored.
  QList<QVariantList> richiedenti, richieste;
  {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(imported + "/dati/RICHIEDENTI.DAT").constData(), &db,
                    SQLITE_OPEN_READONLY, nullptr);
    // Attached so that a single read-only connection reads both table files.
    sqlite3_exec(db, QString("ATTACH '%1/dati/RICHIESTE.DAT' AS R").arg(imported).toUtf8().constData(),
                 nullptr, nullptr, nullptr);
    // NULL stays a null QVariant and INTEGER stays a qint64. Every other storage class, REAL and
    // BLOB included, is read back as UTF-8 text.
    auto readAll = [db](const char* sql, QList<QVariantList>& into) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
      while (sqlite3_step(st) == SQLITE_ROW) {
        QVariantList r;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
          switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL:
              r << QVariant();
              break;
            case SQLITE_INTEGER:
              r << sqlite3_column_int64(st, i);
              break;
            default:
              r << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
          }
        }
        into << r;
      }
      sqlite3_finalize(st);
    };
    readAll(
        "SELECT TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, PERS_DNASCITA, "
        "PERS_CNASCITA, "
        "PERS_PNASCITA, ID_COMUNE, AZ_DENOMINAZIONE, AZ_COMUNE, AZ_PROVINCIA, ID_COMUNE_AZ FROM RICHIEDENTI",
        richiedenti);
    readAll(
        "SELECT ID_DENUNCIA, ID_RICHIEDENTE, DATA_CREAZIONE, ID_COMUNE_FISCALE, ESTREMI_CONTRATTO, "
        "TIPO_CONTRATTO, DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, INDIRIZZO_UBI, ID_COMUNE_CAT, CONSUMO_ANNUO "
        "FROM R.RICHIESTE",
        richieste);
    sqlite3_close(db);
  }
  // Binds by position, ?1 for element 0. qint64 values go back as integers and anything else as
  // text. SQLITE_TRANSIENT is needed because the QByteArray t dies at the end of each iteration.
  auto insertAll = [](sqlite3* db, const char* sql, const QList<QVariantList>& rows) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    for (const QVariantList& r : rows) {
      // Resetting before binding lets the one prepared statement be stepped once for every row;
      // every column is bound again on each row, so nothing is carried over from the row before.
      sqlite3_reset(st);
      for (int i = 0; i < r.size(); ++i) {
        if (r[i].isNull()) {
          sqlite3_bind_null(st, i + 1);
        } else if (r[i].typeId() == QMetaType::LongLong) {
          sqlite3_bind_int64(st, i + 1, r[i].toLongLong());
        } else {
          const QByteArray t = r[i].toString().toUtf8();
          sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        }
      }
      sqlite3_step(st);
    }
    sqlite3_finalize(st);
  };
  // Starts empty. The timed lambda dereferences it, so it relies on the second lambda having made
  // a fresh copy of the empty archive before it runs.
  std::unique_ptr<QTemporaryDir> copy;
  return bench::medianSeconds(
      [&] {
        sqlite3* db = nullptr;
        const QString data = copy->path() + "/dati/";
        // Created inside the fresh copy; the two table files are then attached under their own
        // table names, and the INSERTs name those tables unqualified.
        sqlite3_open_v2(QFile::encodeName(data + "VELARO.DB").constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
        for (const char* t : {"RICHIEDENTI", "RICHIESTE"})
          sqlite3_exec(db, QString("ATTACH '%1%2.DAT' AS %2").arg(data, t).toUtf8().constData(), nullptr,
                       nullptr, nullptr);
        // Both tables go into a single transaction, so the commit makes all the rows durable at
        // once.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        insertAll(db,
                  "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
                  "PERS_DNASCITA, PERS_CNASCITA, PERS_PNASCITA, ID_COMUNE, AZ_DENOMINAZIONE, AZ_COMUNE, "
                  "AZ_PROVINCIA, ID_COMUNE_AZ) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)",
                  richiedenti);
        insertAll(db,
                  "INSERT INTO RICHIESTE (ID_DENUNCIA, ID_RICHIEDENTE, DATA_CREAZIONE, ID_COMUNE_FISCALE, "
                  "ESTREMI_CONTRATTO, TIPO_CONTRATTO, DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, INDIRIZZO_UBI, "
                  "ID_COMUNE_CAT, CONSUMO_ANNUO) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)",
                  richieste);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
      },
      [&] {
        copy = std::make_unique<QTemporaryDir>();
        copyFolder(e.dir.path() + "/dati", copy->path() + "/dati");
      });
}

bench::Result importa(const char* name, const QString& suffix, double target) {
  EmptyArchive e;
  const QString list = e.dir.path() + "/utenze." + suffix;
  // The suffix of the path is the only thing that makes the CSV and XLSX scenarios differ; both
  // lists hold the same rows.
  writeList(e, list, kRows);
  const QString small = e.dir.path() + "/piccola." + suffix;
  writeList(e, small, kRows / 10);
  QList<double> times, peaks, cpus;
  Run last;
  QString imported;
  // Holds the last run's copy alive after the loop. floorSeconds reads what that import stored,
  // while each earlier copy is deleted when it is replaced.
  std::unique_ptr<QTemporaryDir> keep;
  for (int i = 0; i < bench::runs(); ++i) {
    auto copy = std::make_unique<QTemporaryDir>();
    last = importOnce(e, list, *copy);
    times << last.seconds;
    peaks << last.peak;
    cpus << last.cpu;
    keep = std::move(copy);
  }
  QTemporaryDir smallCopy;
  // One run on the 10,000-row list, so the note can set its memory beside that of 100,000 rows.
  const Run tenth = importOnce(e, small, smallCopy);
  const double floor = floorSeconds(e, keep->path());
  bench::Result r;
  r.scenario = name;
  r.seconds = bench::median(times);
  r.limitSeconds = floor;
  r.peakMegabytes = bench::median(peaks);
  const tabelle::ImportOutcome& o = last.outcome;
  // QString::arg fills the lowest placeholder still left, so the calls below fill %1 to %8 in
  // order, even though %8 (CPU) stands before %6 in the text. Rows per second divides by the
  // median, for example 100000 / 2 s = 50000.
  r.note = QString(
               "%1%2 richieste, %3 richiedenti nuovi, %4 scartate, %5 righe/s, CPU %8 s; memoria 10.000 "
               "righe %6 MB, "
               "100.000 righe %7 MB")
               .arg(o.committed && o.scartate == 0 ? "" : "ERRORE: ")
               .arg(o.importate)
               .arg(o.richiedentiNuovi)
               .arg(o.scartate)
               .arg(int(kRows / r.seconds))
               .arg(tenth.peak, 0, 'f', 1)
               .arg(r.peakMegabytes, 0, 'f', 1)
               .arg(bench::median(cpus), 0, 'f', 2);
  // 2 s for CSV and 4 s for XLSX, as the registrations below pass it; the time is also held to
  // three times the floor.
  r.targetSeconds = target;
  r.targetRatio = 3;
  return r;
}

bench::Result esporta() {
  bench::SyntheticArchive a;
  a.years = {2024};
  // One declaration of 100,000 requests for 2024, built with the same split of holders as the
  // import list.
  bench::build(a, kRows, 1, 50000);
  platform::ScriptedOperator op;
  Tdm dm(a.programFolder(), kToday, op);
  const QString path = a.programFolder() + "denuncia.xlsx";
  int rows = 0;
  QString error;
  QList<double> peaks, cpus;
  const double seconds = bench::medianSeconds([&] {
    const double before = bench::residentMegabytes();
    bench::resetPeakMemory();
    const std::clock_t cpu = std::clock();
    // Declaration ID 1 is the only one this archive has; rows receives how many requests were
    // exported, and the note checks it against kRows.
    tabelle::exportDenuncia(dm, 1, path, &error, &rows);
    cpus << double(std::clock() - cpu) / CLOCKS_PER_SEC;
    peaks << bench::peakMegabytes() - before;
  });
  // The same cells, held in memory, written straight with libxlsxwriter.
  QList<QVariantList> values;
  {
    // The cells come from a CSV export of the same declaration, so the floor writes the same
    // values, though all of them as strings.
    tabelle::exportDenuncia(dm, 1, a.programFolder() + "denuncia.csv", &error);
    QFile f(a.programFolder() + "denuncia.csv");
    f.open(QIODevice::ReadOnly);
    // Skips the header line. Each later line is trimmed and split on ';' only.
    f.readLine();
    while (!f.atEnd()) {
      QVariantList r;
      for (const QByteArray& c : f.readLine().trimmed().split(';')) r << QString::fromUtf8(c);
      values << r;
    }
  }
  QList<double> floorCpus;
  const double floor = bench::medianSeconds([&] {
    const std::clock_t cpu = std::clock();
    lxw_workbook_options o{};
    // In constant-memory mode libxlsxwriter writes each row to disk once it is done, so rows must
    // come in ascending order, as they do here.
    o.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(a.programFolder() + "floor.xlsx").constData(), &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_row_t r = 0;
    for (const QVariantList& row : values) {
      // Incremented before the first write, so data starts at row 1 and row 0, the header's place,
      // stays empty.
      ++r;
      for (int c = 0; c < row.size(); ++c) {
        const QByteArray t = row[c].toString().toUtf8();
        // Empty cells are skipped, which leaves them blank in the sheet.
        if (!t.isEmpty()) worksheet_write_string(ws, r, lxw_col_t(c), t.constData(), nullptr);
      }
    }
    workbook_close(wb);
    floorCpus << double(std::clock() - cpu) / CLOCKS_PER_SEC;
  });
  bench::Result r;
  r.scenario = "esporta-xlsx";
  r.seconds = seconds;
  r.limitSeconds = floor;
  r.peakMegabytes = bench::median(peaks);
  // The ERRORE prefix appears when the export reported an error or did not write exactly kRows
  // requests. The size is in decimal megabytes.
  r.note = QString("%1%2 richieste, %3 MB, CPU %4 s (limite %5 s)")
               .arg(error.isEmpty() && rows == kRows ? QString() : "ERRORE: " + error)
               .arg(rows)
               .arg(QFileInfo(path).size() / 1e6, 0, 'f', 1)
               .arg(bench::median(cpus), 0, 'f', 2)
               .arg(bench::median(floorCpus), 0, 'f', 2);
  r.targetSeconds = 3;
  return r;
}

// Initialised at load time, so each scenario is registered before the bench's main code runs.
const bool registeredCsv =
    bench::registerScenario("importa-csv", "importazione di 100.000 utenze da CSV in un archivio vuoto",
                            [] { return importa("importa-csv", "csv", 2); });
const bool registeredXlsx =
    bench::registerScenario("importa-xlsx", "importazione di 100.000 utenze da XLSX in un archivio vuoto",
                            [] { return importa("importa-xlsx", "xlsx", 4); });
const bool registeredExport = bench::registerScenario(
    "esporta-xlsx", "esportazione di una denuncia di 100.000 richieste in XLSX", esporta);
}  // namespace
