// The registry with as many requesters as the bench has requests (1,000,000 with --grande,
// a large city's Ente). "ricerca" times the registry search (a three-letter surname prefix,
// and a code prefix) as the search window runs it, against the best plain query for the
// same rows on the floor's own copy of the file, which has the indexes a prefix search
// needs (Floors.h); "selezione" opens the pick list and reads its first and last
// screenful, against the bare queries for those two screenfuls on a connection of the
// floor's own.

#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <memory>
#include <vector>

#include "Archive.h"
#include "Bench.h"
#include "Floors.h"
#include "data/Datamodule.h"
#include "platform/PagedQueryModel.h"
#include "platform/ScriptedOperator.h"
#include "registry/Richiedenti.h"

namespace {
constexpr int kScreen = 30;

// Surnames from two syllables of thirty (900 surnames, "ROS" starts three of them: about
// one requester in three hundred), codes from the surname's consonants as real codes are;
// one requester in ten is a body named after a surname.
const char* kSyllables =
    "('RO'),('SA'),('SSI'),('MA'),('BIAN'),('CHI'),('FER'),('RA'),('RI'),('CO'),('LO'),('MBAR'),('DI'),('GAL'"
    "),"
    "('LI'),('CON'),('TI'),('BRU'),('NO'),('GRE'),('PE'),('MAN'),('CI'),('NI'),('VER'),('DE'),('ESPO'),('SI')"
    ","
    "('TO'),('RUS')";

struct Registry {
  bench::SyntheticArchive archive;
  platform::ScriptedOperator op;
  std::unique_ptr<Tdm> dm;
  const int requesters = bench::requests();
  QString floorFolder;  // the floor's copy of the requesters' file

  Registry() {
    dm = std::make_unique<Tdm>(archive.programFolder(), QDate(2026, 12, 11), op);
    platform::Database& db = dm->Database1;
    db.startTransaction();
    db.exec(QString("CREATE TEMP TABLE syl(s TEXT)"));
    db.exec(QString("INSERT INTO syl VALUES %1").arg(kSyllables));
    db.exec(QString("CREATE TEMP TABLE names(id INTEGER PRIMARY KEY, n TEXT)"));
    db.exec(
        QString("INSERT INTO names SELECT (a.rowid - 1) * 30 + b.rowid - 1, a.s || b.s FROM syl a, syl b"));
    db.exec(QString("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1), "
                    "r(i, cognome) AS (SELECT i, (SELECT n FROM names WHERE id = (i * 7919) % 900) FROM k) "
                    "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, "
                    "PERS_SESSO, AZ_DENOMINAZIONE) "
                    "SELECT CASE WHEN i % 10 = 0 THEN 'A' ELSE 'P' END, "
                    "CASE WHEN i % 10 = 0 THEN printf('%011d', i) ELSE "
                    "substr(replace(replace(replace(replace(replace(cognome, "
                    "'A', ''), 'E', ''), 'I', ''), 'O', ''), 'U', '') || 'XXX', 1, 3) || "
                    "printf('MRA80A01H%03dX', i % 1000) END, "
                    "CASE WHEN i % 10 = 0 THEN '' ELSE cognome END, CASE WHEN i % 10 = 0 THEN '' ELSE "
                    "'MARIO' END, 'M', "
                    "CASE WHEN i % 10 = 0 THEN cognome || ' SRL' ELSE '' END FROM r")
                .arg(requesters));
    db.exec(QString("DROP TABLE temp.names"));
    db.exec(QString("DROP TABLE temp.syl"));
    db.commit();
    dm->ttRICHIEDENTI.refresh();
    floorFolder = archive.programFolder() + "pavimento/";
    QDir().mkpath(floorFolder);
    QFile::copy(dm->dataFolder() + "RICHIEDENTI.DAT", floorFolder + "RICHIEDENTI.DAT");
    bench::floors::prepareSearchCopy(floorFolder);
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

// The bare way: the text stepped through on a connection of the floor's own, every column
// read.
int bareRows(const bench::floors::Connection& c, const QString& sql) {
  bench::floors::Stmt st(c, sql.toUtf8().constData());
  int rows = 0;
  qint64 bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int col = 0; col < sqlite3_column_count(st); ++col) bytes += sqlite3_column_bytes(st, col);
    ++rows;
  }
  if (bytes < 0) qFatal("impossibile");
  return rows;
}

bench::Result ricerca() {
  Registry& r = registry();
  platform::Query& q = r.dm->Q1;
  int byName = 0, byCode = 0;
  auto search = [&](const QString& cognome, const QString& codice) {
    q.setKeepRows(true);
    registry::cercaAnagrafica(q, cognome, codice);
    q.setKeepRows(false);
    const int rows = q.recordCount();
    q.close();
    return rows;
  };
  // The list the search window shows, by key, once more after the timings.
  auto shown = [&](const QString& cognome, const QString& codice) {
    q.setKeepRows(true);
    registry::cercaAnagrafica(q, cognome, codice);
    q.setKeepRows(false);
    std::vector<qint64> keys;
    for (int row = 0; row < q.recordCount(); ++row) keys.push_back(q.valueAt(row, "ID").toLongLong());
    q.close();
    return keys;
  };
  double peak = 0;
  const double name = bench::medianSeconds([&] { byName = search("ROS", ""); }, {}, &peak);
  const double code = bench::medianSeconds([&] { byCode = search("", "RSS"); }, {}, &peak);
  std::vector<qint64> floorName, floorCode;
  const bench::floors::Connection copy(r.floorFolder, {"RICHIEDENTI"}, false);
  const double bareName =
      bench::medianSeconds([&] { floorName = bench::floors::searchPrefix(copy, "ROS", true); });
  const double bareCode =
      bench::medianSeconds([&] { floorCode = bench::floors::searchPrefix(copy, "RSS", false); });
  // The search furthest from its floor is the figure; each must hold its target.
  const bool codeFurther = code * bareName > name * bareCode;
  bench::Result result;
  result.scenario = "ricerca";
  result.seconds = codeFurther ? code : name;
  result.limitSeconds = codeFurther ? bareCode : bareName;
  result.phases << bench::Phase{"cognome \"ROS\"", name, bareName}
                << bench::Phase{"codice \"RSS\"", code, bareCode};
  result.peakMegabytes = peak;
  // The floor must find the same requesters in the same order, or its time means nothing.
  const bool same = shown("ROS", "") == floorName && shown("", "RSS") == floorCode;
  result.note = QString("%1\"ROS\": %2 righe; codice \"RSS\": %3 righe; %4 richiedenti")
                    .arg(same ? QString()
                              : QString("ERRORE: il pavimento trova altre righe (%1 e %2); ")
                                    .arg(floorName.size())
                                    .arg(floorCode.size()))
                    .arg(byName)
                    .arg(byCode)
                    .arg(r.requesters);
  result.targetSeconds = 0.020;
  result.targetRatio = 1.2;
  result.eachPhase = true;
  return result;
}

bench::Result selezione() {
  Registry& r = registry();
  // The pick list's model, opened as the pick list opens it.
  platform::PagedQueryModel model(r.dm->Database1,
                                  {{"CF", "Codice Fiscale / P.IVA"}, {"NOME", "Cognome / Denominazione"}});
  QString first, last;
  int blocks = 0;
  double peak = 0;
  const double seconds = bench::medianSeconds(
      [&] {
        model.close();
        model.open(registry::selezionaSql().join('\n'), "select count(*) from RICHIEDENTI",
                   registry::selezionaSql(true).join('\n'));
        platform::PagedQueryModel* m = &model;
        const int rows = m->rowCount();
        for (int row = 0; row < kScreen; ++row) first = m->valueAt(row, "NOME").toString();
        for (int row = rows - kScreen; row < rows; ++row) last = m->valueAt(row, "NOME").toString();
        blocks = m->blocksRead();
      },
      {}, &peak);
  const bench::floors::Connection c(r.dm->dataFolder(), {"RICHIEDENTI"}, false);
  const QString select = registry::selezionaSql().join('\n');
  const double bare = bench::medianSeconds([&] {
    bareRows(c, "select count(*) from RICHIEDENTI");
    bareRows(c, select + QString("\nLIMIT %1").arg(kScreen));
    bareRows(c, registry::selezionaSql(true).join('\n') + QString("\nLIMIT %1").arg(kScreen));
  });
  return bench::Result{
      "selezione",
      seconds,
      bare,
      peak,
      {},
      QString("%1 richiedenti, %2 blocchi letti; primo schermo fino a \"%3\", ultimo fino a \"%4\"")
          .arg(r.requesters)
          .arg(blocks)
          .arg(first, last)};
}

const bool registeredRicerca = bench::registerScenario(
    "ricerca",
    "ricerca in anagrafica di \"ROS\" e di un prefisso di codice su tanti richiedenti quante utenze",
    ricerca);
const bool registeredSelezione = bench::registerScenario(
    "selezione", "elenco di selezione su tanti richiedenti quante utenze: apertura, primo e ultimo schermo",
    selezione);
}  // namespace
