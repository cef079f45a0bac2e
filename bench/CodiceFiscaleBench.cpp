// The batch check of the codice fiscale on every person, against reading the same joined
// rows bare and nothing else.

#include <sqlite3.h>

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>

#include "Archive.h"
#include "Bench.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "registry/Anagrafe.h"

namespace {
// Each run times the program's check, then the floor's bare read of the same joined rows; a median
// is kept for each.
bench::Result check() {
  bench::SyntheticArchive a;
  const int persons = bench::requests();
  // 100,000 persons give 111,111 requesters, of which the 11,112 with r divisible by 10 are
  // bodies, leaving 99,999 persons.
  bench::build(a, 10, 1, persons + persons / 9);  // one in ten is a body
  platform::ScriptedOperator op;
  Tdm dm(a.programFolder(), QDate(2026, 12, 11), op);
  const QString dataFolder = a.programFolder() + "dati/";
  bool problems = true;
  int rows = 0;
  QList<double> times, floors, peaks;
  for (int run = 0; run < bench::runs(); ++run) {
    // The peak is reset before the program's check, so each run's peak covers that check and then
    // the floor.
    bench::resetPeakMemory();
    QElapsedTimer t;
    t.start();
    problems = registry::Anagrafe(dm).CheckCodiciFiscali();
    times << t.nsecsElapsed() / 1e9;
    peaks << bench::peakMegabytes();
    t.restart();
    sqlite3* db = nullptr;
    // The floor opens RICHIEDENTI.DAT read-only, attaches COMUNI.DAT, and reads each person joined
    // to their birth municipality.
    sqlite3_open_v2(QFile::encodeName(dataFolder + "RICHIEDENTI.DAT").constData(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_exec(db, QString("ATTACH DATABASE '%1COMUNI.DAT' AS COMUNI").arg(dataFolder).toUtf8().constData(),
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db,
        "SELECT R.PERS_CF, R.PERS_COGNOME, R.PERS_NOME, R.PERS_SESSO, R.PERS_DNASCITA, C.CODICE FROM "
        "RICHIEDENTI R JOIN COMUNI C ON R.ID_COMUNE = C.ID WHERE R.TIPO_RICHIEDENTE = 'P'",
        -1, &st, nullptr);
    rows = 0;
    qint64 bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++rows;
      // The column sizes are summed so that every column of each row is actually read.
      for (int c = 0; c < 6; ++c) bytes += sqlite3_column_bytes(st, c);
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    floors << t.nsecsElapsed() / 1e9;
    if (bytes < 0) qFatal("impossible");
  }
  bench::Result r;
  r.scenario = "verifica-cf";
  r.seconds = bench::median(times);
  r.limitSeconds = bench::median(floors);
  // The peak is the highest over the runs, not a median.
  r.peakMegabytes = *std::max_element(peaks.cbegin(), peaks.cend());
  r.phases << bench::Phase{"verifica", r.seconds, r.limitSeconds};
  r.note = QString("%1 persone, %2").arg(rows).arg(problems ? "PROBLEMI TROVATI" : "nessun problema");
  return r;
}

const bool registered =
    bench::registerScenario("verifica-cf", "verifica dei codici fiscali di tutte le persone", check);
}  // namespace
