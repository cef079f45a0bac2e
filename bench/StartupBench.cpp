// Start-up: creating the data module (configuration, connection, upgrade check, opening
// and checking the four tables) on an archive of 100,000 requests, against the bare cost
// of opening the same four files and counting their rows.

#include "Archive.h"
#include "Bench.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"

#include <QDate>
#include <QFile>
#include <sqlite3.h>

namespace {
qint64 bareOpenAndCount(const QString& dataFolder) {
  qint64 rows = 0;
  for (const char* t : {"DENUNCE", "RICHIESTE", "RICHIEDENTI", "COMUNI"}) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(dataFolder + t + ".DAT").constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    platform::Statement st(db, QString("SELECT count(*) FROM %1").arg(t));
    if (st.step()) rows += st.columnInt(0);
    sqlite3_close_v2(db);
  }
  return rows;
}

bench::Result startup() {
  bench::SyntheticArchive a;
  bench::build(a, 100000, 20, 50000);
  platform::ScriptedOperator op;
  const double seconds = bench::medianSeconds(5, [&] { Tdm dm(a.programFolder(), QDate(2026, 12, 11), op); });
  qint64 rows = 0;
  const double limit = bench::medianSeconds(5, [&] { rows = bareOpenAndCount(a.programFolder() + "dati/"); });
  return {"avvio", seconds, limit, QString("%1 righe in 4 tabelle").arg(rows)};
}

const bool registered = bench::registerScenario("avvio", "creazione del modulo dati su 100.000 utenze", startup);
}  // namespace
