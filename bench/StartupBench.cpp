// Start-up: creating the data module (configuration, connection, upgrade check, opening
// and checking the four tables) on an archive of all the requests, after a run that ended
// cleanly and after one that did not. The floor is the check of the files the program
// promises at that moment, done bare: a full check of every page when the last run did
// not end cleanly, otherwise a look at each file and at its table.

#include <sqlite3.h>

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <optional>

#include "Archive.h"
#include "Bench.h"
#include "data/Datamodule.h"
#include "platform/Phases.h"
#include "platform/ScriptedOperator.h"

namespace {
// Left in the data folder by a run that ended cleanly.
const char* const kCleanMarker = "VELARO.CHIUSO";

void bareCheck(const QString& dataFolder, bool full) {
  for (const char* t : {"DENUNCE", "RICHIESTE", "RICHIEDENTI", "COMUNI"}) {
    const QString path = dataFolder + t + ".DAT";
    QFileInfo info(path);
    if (!info.exists() || info.size() == 0) qFatal("archivio mancante");
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db,
        full ? "PRAGMA quick_check" : "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1",
        -1, &st, nullptr);
    if (!full) sqlite3_bind_text(st, 1, t, -1, SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
  }
}

bench::Result startup(const char* name, bool afterCleanEnd, int declarations = 20) {
  bench::SyntheticArchive a;
  const int n = bench::requests();
  bench::build(a, n, declarations, n / 2);
  const QString dataFolder = a.programFolder() + "dati/";
  platform::ScriptedOperator op;
  std::optional<Tdm> dm;
  dm.emplace(a.programFolder(), QDate(2026, 12, 11), op);
  dm.reset();
  QMap<QString, QList<double>> program;
  QList<double> totals, floors, peaks;
  bool fullCheck = false;
  for (int run = 0; run < bench::runs(); ++run) {
    if (!afterCleanEnd) QFile::remove(dataFolder + kCleanMarker);
    fullCheck = !QFileInfo::exists(dataFolder + kCleanMarker);
    const double before = bench::residentMegabytes();
    bench::resetPeakMemory();
    {
      platform::PhaseRecorder phases;
      QElapsedTimer t;
      t.start();
      dm.emplace(a.programFolder(), QDate(2026, 12, 11), op);
      totals << t.nsecsElapsed() / 1e9;
      for (const auto& p : phases.phases()) program[p.first] << p.second;
    }
    peaks << bench::peakMegabytes() - before;
    dm.reset();
    // The same state of the files for the floor as for the program.
    QElapsedTimer t;
    t.start();
    bareCheck(dataFolder, fullCheck);
    floors << t.nsecsElapsed() / 1e9;
  }
  bench::Result r;
  r.scenario = name;
  r.seconds = bench::median(totals);
  r.limitSeconds = bench::median(floors);
  r.peakMegabytes = bench::median(peaks);
  for (auto it = program.cbegin(); it != program.cend(); ++it)
    r.phases << bench::Phase{it.key(), bench::median(it.value()),
                             it.key() == "apertura e controllo" ? r.limitSeconds : 0};
  r.note = QString("%1 utenze in %2 denunce, %3")
               .arg(n)
               .arg(declarations)
               .arg(fullCheck ? "controllo completo" : "controllo rapido");
  // After a clean end the start is quick at any size; after a stop it checks every page.
  if (afterCleanEnd) r.targetSeconds = 0.15;
  return r;
}

const bool registered = bench::registerScenario(
    "avvio", "creazione del modulo dati dopo una chiusura regolare", [] { return startup("avvio", true); });
// Every request in the declaration shown at start.
const bool registeredOneDeclaration = bench::registerScenario(
    "avvio-una-denuncia", "creazione del modulo dati con tutte le utenze in una denuncia",
    [] { return startup("avvio-una-denuncia", true, 1); });
const bool registeredAfterStop =
    bench::registerScenario("avvio-dopo-arresto", "creazione del modulo dati dopo un'esecuzione interrotta",
                            [] { return startup("avvio-dopo-arresto", false); });
}  // namespace
