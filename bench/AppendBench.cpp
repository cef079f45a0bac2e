// Appending: 10,000 requests appended and posted one by one through a table handle in one
// transaction, into an archive of all the requests (1,000,000 with --grande), against the
// same rows inserted with one prepared statement in one transaction on a connection of the
// floor's own.

#include <QDate>

#include "Archive.h"
#include "Bench.h"
#include "Floors.h"
#include "data/Schema.h"
#include "platform/Database.h"
#include "platform/Statement.h"
#include "platform/TableHandle.h"
#include "platform/Transaction.h"

namespace {
// Rows added by each timed run, both by the floor and through the table handle; they get ids above
// the built archive's, which is how removeAppended finds them.
constexpr int kAppended = 10000;

// Binds by the variant's kind: a date as ISO "yyyy-mm-dd" text, a string as UTF-8 text, anything
// else as a 64-bit integer through toLongLong. SQLITE_TRANSIENT makes SQLite copy the bytes, which
// is needed because each QByteArray dies at the end of its branch.
void bindValue(sqlite3_stmt* st, int index, const QVariant& v) {
  if (v.typeId() == QMetaType::QDate) {
    const QByteArray iso = v.toDate().toString(Qt::ISODate).toLatin1();
    sqlite3_bind_text(st, index, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
  } else if (v.typeId() == QMetaType::QString) {
    const QByteArray text = v.toString().toUtf8();
    sqlite3_bind_text(st, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
  } else {
    sqlite3_bind_int64(st, index, v.toLongLong());
  }
}

// One column of the insert: its name, and a function giving its value for request number q, so the
// floor and the table handle write identical values for the same q.
struct Row {
  const char* field;
  QVariant (*value)(int q);
};
// The fields an imported request fills, with values of the kind the import gives them.
const Row kRow[] = {
    {"ID_RICHIEDENTE", [](int q) { return QVariant(1 + q % 5000); }},
    {"ID_COMUNE_FISCALE", [](int q) { return QVariant(1 + q % 8000); }},
    {"QUALIFICA_RICHIEDENTE", [](int q) { return QVariant(QString::number(1 + q % 4)); }},
    {"COD_UTENTE", [](int q) { return QVariant(QString("IT%1").arg(q, 12, 10, QChar('0'))); }},
    {"DATA_ATTIVAZIONE", [](int q) { return QVariant(QDate(2000 + q % 20, 1 + q % 12, 1 + q % 28)); }},
    {"TIPOLOGIA_UTENZA", [](int q) { return QVariant(QString::number(1 + q % 3)); }},
    {"ID_COMUNE_CAT", [](int q) { return QVariant(1 + (q * 7) % 8000); }},
    {"INDIRIZZO_UBI", [](int q) { return QVariant(QString("VIA DEI MILLE %1").arg(q % 300)); }},
    {"TIPO_UNITA", [](int) { return QVariant(QString("F")); }},
    {"FOGLIO", [](int q) { return QVariant(1 + q % 999); }},
    {"PARTICELLA", [](int q) { return QVariant(1 + q % 9999); }},
    {"SUBALTERNO", [](int q) { return QVariant(q % 50); }},
    {"MESI_FATT", [](int) { return QVariant(12); }},
    {"KW", [](int q) { return QVariant(1000 + q % 5000); }},
    {"CONSUMO_ANNUO", [](int q) { return QVariant(100 + q % 3000); }},
    {"ESTREMI_CONTRATTO", [](int q) { return QVariant(QString("CONTRATTO %1").arg(q)); }},
    {"ID_DENUNCIA", [](int) { return QVariant(1); }},
    {"DATA_CREAZIONE", [](int) { return QVariant(QDate(2026, 1, 1)); }},
    {"TIPO_CONTRATTO", [](int q) { return QVariant(QString::number(1 + q % 3)); }},
    {"ID_COMUNE_AMM", [](int q) { return QVariant(1 + (q * 7) % 8000); }},
};

// Times the floor first and then the program. Before every run the prepare step deletes the rows
// the last run added, so each run appends to the same archive. The floor's median becomes the
// limit.
bench::Result append() {
  const int kArchive = bench::requests();
  bench::SyntheticArchive a;
  bench::build(a, kArchive, 20, 5000);
  platform::Database db;
  db.setDirectory(a.programFolder() + "dati/");
  db.setSchema(data::currentSchema());
  db.connect();
  // Deletes every request whose id is above kArchive, meaning the rows a run added on top of the
  // built archive.
  auto removeAppended = [&] {
    db.exec(QString("DELETE FROM RICHIESTE WHERE ID_RICHIESTA > %1").arg(kArchive));
  };

  // Takes the column names and one "?" per column from kRow, so placeholder f + 1 in bindValue
  // lines up with kRow[f].
  QStringList names, marks;
  for (const Row& r : kRow) {
    names << r.field;
    marks << "?";
  }
  const QString insertSql =
      QString("INSERT INTO RICHIESTE (%1) VALUES (%2)").arg(names.join(','), marks.join(','));
  const QString dataFolder = a.programFolder() + "dati/";
  const QByteArray insert = insertSql.toUtf8();
  const double limit = bench::medianSeconds(
      [&] {
        bench::floors::Connection c(dataFolder, {"RICHIESTE"}, true);
        // All 10,000 inserts share one BEGIN/COMMIT, so only one commit falls in the timed work,
        // as with the program's single Transaction.
        c.exec("BEGIN");
        {
          bench::floors::Stmt st(c, insert.constData());
          for (int q = 0; q < kAppended; ++q) {
            // Each row gets values for kArchive + q, which continue the archive's own sequence;
            // with 100,000 requests, q = 0 gives COD_UTENTE "IT000000100000".
            for (int f = 0; f < int(std::size(kRow)); ++f) bindValue(st, f + 1, kRow[f].value(kArchive + q));
            if (sqlite3_step(st) != SQLITE_DONE) qFatal("pavimento: inserimento non riuscito");
            // The reset lets the one prepared statement run again; the next row's binds overwrite
            // these.
            sqlite3_reset(st);
          }
        }
        c.exec("COMMIT");
      },
      removeAppended);

  // The handle is opened once, outside the timing; every run appends through it inside one
  // transaction.
  platform::TableHandle requests(db, "RICHIESTE");
  requests.open();
  int shown = 0;
  double peak = 0;
  const double seconds = bench::medianSeconds(
      [&] {
        platform::Transaction tx(db);
        for (int q = 0; q < kAppended; ++q) {
          // Per row: append starts a record, setValue fills each kRow field by name, and post
          // writes it.
          requests.append();
          for (const Row& r : kRow) requests.setValue(QLatin1String(r.field), r.value(kArchive + q));
          requests.post();
        }
        tx.commit();
        // Read after the commit for the note, to show how many rows the table reports once the
        // appends are in.
        shown = requests.recordCount();
      },
      [&] {
        removeAppended();
        requests.sync();
      },
      &peak);
  // The last delete leaves the archive as build made it.
  removeAppended();
  // In Result's order: name, median seconds, floor limit, peak, no phases, note, sameFiles true,
  // and a targetRatio of 3, so the program may take at most three times the floor.
  return bench::Result{
      "append",
      seconds,
      limit,
      peak,
      {},
      QString("%1 righe aggiunte a %2 (la tabella mostra %3 righe)").arg(kAppended).arg(kArchive).arg(shown),
      true,
      3};
}

// The initializer runs during static initialization, before main, and that is when the scenario is
// registered.
const bool registered = bench::registerScenario(
    "append", "10.000 utenze aggiunte una a una da una tabella su tutte le utenze", append);
}  // namespace
