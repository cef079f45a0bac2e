// A declaration of 100,000 requests compared with last year's of 100,000 (most contracts the
// same, a few per cent missing, new, or changed in holder, cadastral data, amount or months),
// against at most one second. The floor is the same join done by SQLite alone, on a
// connection of its own through the plain C API: both declarations with their holders'
// codes, each request of this year joined to last year's by the contract, and last year's
// requests without a partner, every column the comparison looks at read from every row (the
// two sides are put in temporary tables indexed by the contract first, as SQLite would
// otherwise scan one side for each row of the other).

#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <ctime>
#include <functional>

#include "Archive.h"
#include "Bench.h"
#include "data/Datamodule.h"
#include "declarations/Confronto.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"

namespace {

// This year's declaration: last year's requests, one in 100 left out, one in 200 each with
// another holder, another sheet, ten times the amount, six months billed, and new contracts.
void buildCurrentYear(Tdm& dm, int requests) {
  platform::Database& db = dm.Database1;
  db.startTransaction();
  db.exec(
      "INSERT INTO DENUNCE (ANNO, TIPO, PROGRESSIVO, DESCRIZIONE, DATA_CREAZIONE, STATO) VALUES "
      "(2013, 'EE', 1, 'Distinta n. 1 / 2013', '2026-01-01', 'A')");
  db.exec(
      "INSERT INTO RICHIESTE (ID_RICHIEDENTE, ID_COMUNE_FISCALE, QUALIFICA_RICHIEDENTE, COD_UTENTE, "
      "DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, ID_COMUNE_CAT, INDIRIZZO_UBI, TIPO_UNITA, SEZIONE, FOGLIO, "
      "PARTICELLA, SUBALTERNO, MESI_FATT, KW, CONSUMO_ANNUO, ESTREMI_CONTRATTO, ID_DENUNCIA, "
      "DATA_CREAZIONE, TIPO_CONTRATTO, ID_COMUNE_AMM) "
      "SELECT CASE WHEN ID_RICHIESTA % 200 = 1 THEN ID_RICHIEDENTE + 1 ELSE ID_RICHIEDENTE END, "
      "ID_COMUNE_FISCALE, QUALIFICA_RICHIEDENTE, COD_UTENTE, DATA_ATTIVAZIONE, TIPOLOGIA_UTENZA, "
      "ID_COMUNE_CAT, INDIRIZZO_UBI, TIPO_UNITA, SEZIONE, "
      "CASE WHEN ID_RICHIESTA % 200 = 2 THEN FOGLIO + 1 ELSE FOGLIO END, PARTICELLA, SUBALTERNO, "
      "CASE WHEN ID_RICHIESTA % 200 = 4 THEN 6 ELSE MESI_FATT END, KW, "
      "CASE WHEN ID_RICHIESTA % 200 = 3 THEN CONSUMO_ANNUO * 10 ELSE CONSUMO_ANNUO END, "
      "ESTREMI_CONTRATTO, 2, DATA_CREAZIONE, TIPO_CONTRATTO, ID_COMUNE_AMM "
      "FROM RICHIESTE WHERE ID_DENUNCIA = 1 AND ID_RICHIESTA % 100 <> 5 ORDER BY ID_RICHIESTA");
  platform::Statement count = db.prepare("SELECT count(*) FROM RICHIESTE WHERE ID_DENUNCIA = 2");
  const int copied = count.step() ? int(count.columnInt(0)) : 0;
  platform::Statement add = db.prepare(
      "INSERT INTO RICHIESTE (ID_RICHIEDENTE, COD_UTENTE, MESI_FATT, KW, CONSUMO_ANNUO, ID_DENUNCIA) "
      "VALUES (?, ?, 12, 1000, 100, 2)");
  for (int q = copied; q < requests; ++q) {
    add.reset();
    add.bind(1, 1 + q % 1000);
    add.bind(2, QString("NUOVO%1").arg(q, 9, 10, QChar('0')));
    add.exec();
  }
  db.commit();
}

// The join by SQLite alone; returns the rows it gave.
int floorJoin(const QString& dataFolder, QString* error) {
  sqlite3* raw = nullptr;
  const QByteArray main = QFile::encodeName(QDir(dataFolder).filePath("RICHIESTE.DAT"));
  if (sqlite3_open_v2(main.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    *error = QString::fromUtf8(sqlite3_errmsg(raw));
    sqlite3_close_v2(raw);
    return -1;
  }
  const QByteArray attach =
      "ATTACH DATABASE '" + QFile::encodeName(QDir(dataFolder).filePath("RICHIEDENTI.DAT")) + "' AS P";
  // Both sides into temporary tables, last year's indexed by the contract, then the join.
  const char* prepare =
      "PRAGMA temp_store = MEMORY; "
      "CREATE TEMP TABLE C AS SELECT R.*, H.PERS_CF AS CF, CASE WHEN trim(R.COD_UTENTE) <> '' THEN "
      "trim(R.COD_UTENTE) ELSE trim(R.ESTREMI_CONTRATTO) END AS K FROM RICHIESTE R LEFT JOIN P.RICHIEDENTI H "
      "ON H.ID_RICHIEDENTE = R.ID_RICHIEDENTE WHERE R.ID_DENUNCIA = 2 ORDER BY R.ID_DENUNCIA, "
      "R.ID_RICHIESTA; "
      "CREATE TEMP TABLE L AS SELECT R.*, H.PERS_CF AS CF, CASE WHEN trim(R.COD_UTENTE) <> '' THEN "
      "trim(R.COD_UTENTE) ELSE trim(R.ESTREMI_CONTRATTO) END AS K FROM RICHIESTE R LEFT JOIN P.RICHIEDENTI H "
      "ON H.ID_RICHIEDENTE = R.ID_RICHIEDENTE WHERE R.ID_DENUNCIA = 1 ORDER BY R.ID_DENUNCIA, "
      "R.ID_RICHIESTA; "
      "CREATE INDEX temp.LK ON L(K); CREATE INDEX temp.CK ON C(K);";
  const char* sql =
      "SELECT C.ID_RICHIESTA, L.ID_RICHIESTA, C.K, C.CF, L.CF, C.ID_COMUNE_CAT, L.ID_COMUNE_CAT, "
      "C.TIPO_UNITA, "
      "L.TIPO_UNITA, C.SEZIONE, L.SEZIONE, C.FOGLIO, L.FOGLIO, C.PARTICELLA, L.PARTICELLA, C.SUBALTERNO, "
      "L.SUBALTERNO, C.EST_PART, L.EST_PART, C.TIPO_PART, L.TIPO_PART, C.COD_ASSENZA_CAT, L.COD_ASSENZA_CAT, "
      "C.MESI_FATT, L.MESI_FATT, C.KW, L.KW, C.CONSUMO_ANNUO, L.CONSUMO_ANNUO "
      "FROM C LEFT JOIN L ON L.K = C.K "
      "UNION ALL SELECT NULL, L.ID_RICHIESTA, L.K, NULL, L.CF, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL "
      "FROM L WHERE NOT EXISTS (SELECT 1 FROM C WHERE C.K = L.K)";
  int rows = -1;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_exec(raw, attach.constData(), nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_exec(raw, prepare, nullptr, nullptr, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(raw, sql, -1, &st, nullptr) == SQLITE_OK) {
    rows = 0;
    qint64 sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      ++rows;
      const int n = sqlite3_column_count(st);
      for (int c = 0; c < n; ++c)
        if (sqlite3_column_type(st, c) == SQLITE_TEXT)
          sum += sqlite3_column_bytes(st, c);
        else
          sum += sqlite3_column_int64(st, c);
    }
    if (sum == 0) rows = -1;
  }
  if (rows < 0) *error = QString::fromUtf8(sqlite3_errmsg(raw));
  sqlite3_finalize(st);
  sqlite3_close_v2(raw);
  return rows;
}

bench::Result compare() {
  const int n = bench::requests();
  bench::SyntheticArchive a;
  a.years = {2012};
  bench::build(a, n, 1, 50000);
  platform::ScriptedOperator op;
  Tdm dm(a.programFolder(), QDate(2026, 12, 11), op);
  buildCurrentYear(dm, n);
  const std::optional<declarations::DenunciaConfronto> corrente =
      declarations::leggiDenuncia(dm.Database1, 2);
  const std::optional<declarations::DenunciaConfronto> precedente =
      corrente ? declarations::denunciaPrecedente(dm.Database1, *corrente) : std::nullopt;
  if (!precedente) return bench::Result{"confronto", 0, 0, 0, {}, "ERRORE: denunce non trovate"};
  declarations::EsitoConfronto esito;
  bench::resetPeakMemory();
  const double before = bench::residentMegabytes();
  const double seconds = bench::medianSeconds(
      [&] { esito = declarations::confrontaDenunce(dm.Database1, *corrente, *precedente, {}); });
  const double peak = bench::peakMegabytes() - before;
  // The reading of both declarations alone, a phase of the whole.
  const double reading = bench::medianSeconds([&] {
    declarations::leggiRighe(dm.Database1, precedente->ID_DENUNCIA, "EE");
    declarations::leggiRighe(dm.Database1, corrente->ID_DENUNCIA, "EE");
  });
  int rows = 0;
  QString error;
  const double limit = bench::medianSeconds([&] { rows = floorJoin(dm.dataFolder(), &error); });
  if (rows < 0) return bench::Result{"confronto", seconds, limit, peak, {}, "ERRORE nel limite: " + error};
  // On a shared machine the processor time tells more than the wall clock: one more run of
  // each, timed by the process's own clock.
  auto cpu = [](const std::function<void()>& work) {
    const std::clock_t start = std::clock();
    work();
    return double(std::clock() - start) / CLOCKS_PER_SEC;
  };
  const double cpuProgram =
      cpu([&] { esito = declarations::confrontaDenunce(dm.Database1, *corrente, *precedente, {}); });
  const double cpuFloor = cpu([&] { rows = floorJoin(dm.dataFolder(), &error); });
  QStringList counts;
  for (int t = 0; t < declarations::kTipiDifferenza; ++t)
    counts << QString("%1 %2")
                  .arg(declarations::nomeTipo(declarations::TipoDifferenza(t)))
                  .arg(esito.conta(declarations::TipoDifferenza(t)));
  bench::Result r;
  r.scenario = "confronto";
  r.seconds = seconds;
  r.limitSeconds = limit;
  r.peakMegabytes = peak;
  r.phases = {{"lettura", reading, 0}};
  r.note = QString("%1 contro %2 richieste, %3 coppie; %4; limite: %5 righe del join; CPU %6 s, limite %7 s")
               .arg(esito.richieste)
               .arg(esito.richiestePrecedenti)
               .arg(esito.coppie)
               .arg(counts.join(", "))
               .arg(rows)
               .arg(cpuProgram, 0, 'f', 3)
               .arg(cpuFloor, 0, 'f', 3);
  r.targetSeconds = bench::grande() ? 0 : 1;
  return r;
}

const bool registered = bench::registerScenario(
    "confronto", "confronto di 100.000 utenze con le 100.000 dell'anno precedente (al più 1 s)", compare);
}  // namespace
