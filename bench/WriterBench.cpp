// Writing the transmission file of a declaration, in the long and in the short layout,
// against its floor measured in the same run with the sqlite3 C API and the system's calls:
// the same checks read bare, the same rows' needed columns read, composed into fixed
// records a chunk at a time, written to a new file made sure on disk and renamed, and the
// declaration's row updated durably.

#include <sqlite3.h>

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <cstring>
#include <vector>

#include "Archive.h"
#include "Bench.h"
#include "data/Datamodule.h"
#include "platform/Phases.h"
#include "platform/ScriptedOperator.h"
#include "platform/SystemFiles.h"
#include "transmission/CreateFileTrasmissione.h"

namespace {

// The digests of the files as the writer has always made them: a change of the writer
// must not change a byte (the start of each is enough to tell).
const QMap<QString, QString>& knownDigests() {
  static const QMap<QString, QString> digests{{"file-lungo/100000", "d3aa994587dd"},
                                              {"file-corto/100000", "91a0522f6f76"},
                                              {"file-lungo/1000000", "b5c16bb3fe3f"},
                                              {"file-corto/1000000", "969a802f805a"}};
  return digests;
}

class RawArchive {
 public:
  explicit RawArchive(const QString& dataFolder) {
    // Unlocked, as the program's own connection.
    sqlite3_open_v2(QFile::encodeName(dataFolder + "RICHIESTE.DAT").constData(), &db_,
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    for (const char* t : {"RICHIEDENTI", "COMUNI"})
      exec(QString("ATTACH DATABASE '%1%2.DAT' AS %2").arg(dataFolder, t).toUtf8());
  }
  ~RawArchive() { sqlite3_close_v2(db_); }
  sqlite3* db() const { return db_; }
  void exec(const QByteArray& sql) const { sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr); }
  sqlite3_stmt* prepare(const char* sql) const {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
    return st;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The checks the writer makes before a byte is written, done bare: the persons' data the
// codice fiscale check reads, a request without its kind of contract, the count of requests.
void floorChecks(const RawArchive& raw, int idDenuncia) {
  sqlite3_stmt* persons = raw.prepare(
      "SELECT R.PERS_CF, R.PERS_COGNOME, R.PERS_NOME, R.PERS_SESSO, R.PERS_DNASCITA, C.CODICE FROM "
      "RICHIEDENTI R "
      "JOIN COMUNI C ON R.ID_COMUNE = C.ID WHERE R.TIPO_RICHIEDENTE = 'P'");
  qint64 bytes = 0;
  while (sqlite3_step(persons) == SQLITE_ROW)
    for (int c = 0; c < 6; ++c) bytes += sqlite3_column_bytes(persons, c);
  sqlite3_finalize(persons);
  for (const char* sql :
       {"SELECT EXISTS(SELECT 1 FROM RICHIESTE WHERE ID_DENUNCIA = ?1 AND TIPO_CONTRATTO = '')",
        "SELECT count(*) FROM RICHIESTE WHERE ID_DENUNCIA = ?1"}) {
    sqlite3_stmt* st = raw.prepare(sql);
    sqlite3_bind_int(st, 1, idDenuncia);
    sqlite3_step(st);
    sqlite3_finalize(st);
  }
  if (bytes < 0) qFatal("impossible");
}

constexpr int kColumns = 30;
const char* const kDetailSql =
    "SELECT R.ID_RICHIESTA, R.COD_UTENTE, R.DATA_ATTIVAZIONE, R.TIPOLOGIA_UTENZA, R.QUALIFICA_RICHIEDENTE, "
    "R.INDIRIZZO_UBI, R.TIPO_UNITA, R.SEZIONE, R.FOGLIO, R.PARTICELLA, R.SUBALTERNO, R.EST_PART, "
    "R.TIPO_PART, "
    "R.COD_ASSENZA_CAT, R.MESI_FATT, R.CONSUMO_ANNUO, R.ESTREMI_CONTRATTO, R.TIPO_CONTRATTO, "
    "R.ID_COMUNE_FISCALE, "
    "R.ID_COMUNE_CAT, R.ID_COMUNE_AMM, P.TIPO_RICHIEDENTE, P.PERS_CF, P.PERS_COGNOME, P.PERS_NOME, "
    "P.PERS_SESSO, "
    "P.PERS_DNASCITA, P.AZ_DENOMINAZIONE, P.ID_COMUNE, P.ID_COMUNE_AZ FROM RICHIESTE R LEFT JOIN RICHIEDENTI "
    "P ON "
    "P.ID_RICHIEDENTE = R.ID_RICHIEDENTE WHERE R.ID_DENUNCIA = ?1 ORDER BY R.ID_DENUNCIA, R.ID_RICHIESTA";

// Reads the rows, composes each into a record of `recordLength` bytes plus its line end,
// a megabyte at a time, and writes every chunk to `path` through a temporary file made
// sure on disk and renamed. Returns the seconds spent writing (write, fsync, rename).
double floorRecords(const RawArchive& raw, int idDenuncia, int recordLength, const QString& path) {
  QElapsedTimer clock;
  qint64 writing = 0;
  // Every municipality once, as the writer reads them.
  std::vector<QByteArray> comuni;
  {
    sqlite3_stmt* c = raw.prepare("SELECT ID, NOME, PROV, CODICE FROM COMUNI");
    while (sqlite3_step(c) == SQLITE_ROW) {
      const int id = sqlite3_column_int(c, 0);
      if (id >= int(comuni.size())) comuni.resize(id + 1);
      comuni[id] =
          QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(c, 1))).leftJustified(45, ' ', true) +
          QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(c, 2))).leftJustified(2, ' ', true) +
          QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(c, 3))).leftJustified(4, ' ', true);
    }
    sqlite3_finalize(c);
  }
  const int line = recordLength + 2;
  constexpr int kChunk = 1 << 20;
  std::vector<char> chunk(kChunk + line);
  std::vector<char> templ(line, ' ');
  templ[recordLength] = '\r';
  templ[recordLength + 1] = '\n';
  const QString temp = path + ".tmp";
  clock.start();
  // Unbuffered: each chunk goes to the system in one write, as the writer's do.
  QFile out(temp);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
    qFatal("scrittura fallita");
  writing += clock.nsecsElapsed();
  size_t used = 0;
  auto writeChunk = [&] {
    const qint64 from = clock.nsecsElapsed();
    if (out.write(chunk.data(), qint64(used)) != qint64(used)) qFatal("scrittura fallita");
    writing += clock.nsecsElapsed() - from;
    used = 0;
  };
  sqlite3_stmt* st = raw.prepare(kDetailSql);
  sqlite3_bind_int(st, 1, idDenuncia);
  while (sqlite3_step(st) == SQLITE_ROW) {
    char* rec = chunk.data() + used;
    std::memcpy(rec, templ.data(), line);
    int at = 0;
    for (int c = 0; c < kColumns; ++c) {
      const bool comune = c == 18 || c == 19 || c == 20 || c == 28 || c == 29;
      const char* text;
      int n;
      if (comune) {
        const int id = sqlite3_column_int(st, c);
        const QByteArray& m = id > 0 && id < int(comuni.size()) ? comuni[id] : QByteArray();
        text = m.constData();
        n = int(m.size());
      } else {
        text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        n = sqlite3_column_bytes(st, c);
      }
      const int width = comune ? 51 : 40;
      n = std::min({n, width, recordLength - at});
      if (n > 0) std::memcpy(rec + at, text, size_t(n));
      at = std::min(recordLength, at + width);
    }
    used += size_t(line);
    if (used >= size_t(kChunk)) writeChunk();
  }
  sqlite3_finalize(st);
  writeChunk();
  const qint64 from = clock.nsecsElapsed();
  if (!platform::system::flushFile(out.handle())) qFatal("scrittura fallita");
  out.close();
  if (out.error() != QFileDevice::NoError || !platform::system::replace(temp, path))
    qFatal("scrittura fallita");
  writing += clock.nsecsElapsed() - from;
  return writing / 1e9;
}

// The declaration remembers its file: one row updated in its own durable transaction.
void floorDeclaration(const QString& dataFolder, int idDenuncia, const QString& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(QFile::encodeName(dataFolder + "DENUNCE.DAT").constData(), &db,
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "UPDATE DENUNCE SET NOME_FILE = ?1, STATO = STATO WHERE ID_DENUNCIA = ?2", -1, &st,
                     nullptr);
  const QByteArray p = path.toUtf8();
  sqlite3_bind_text(st, 1, p.constData(), int(p.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, idDenuncia);
  if (sqlite3_step(st) != SQLITE_DONE || sqlite3_changes(db) != 1)
    qWarning("aggiornamento della denuncia: %s", sqlite3_errmsg(db));
  sqlite3_finalize(st);
  sqlite3_close_v2(db);
}

bench::Result writeDeclaration(const char* name, int anno) {
  const int n = bench::requests();
  bench::SyntheticArchive a;
  a.years = {anno};
  bench::build(a, n, 1, n / 2);
  platform::ScriptedOperator op;
  Tdm dm(a.programFolder(), QDate(2026, 12, 11), op);
  dm.config.ente = {
      "COMUNE DI PROVA", "VIA ROMA 1", "00100", "ROMA", "RM", "00112233445", "", "", "", "", "H501"};
  dm.ttDENUNCE.first();
  const int idDenuncia = dm.ttDENUNCE.value("ID_DENUNCIA").toInt();
  const QString dataFolder = a.programFolder() + "dati/";
  const QString copy = a.programFolder() + "copia.txt";

  QMap<QString, QList<double>> program, floor;
  QList<double> totals, floorTotals, peaks;
  QString path;
  qint64 size = 0;
  int recordLength = 0;
  // The program and its floor take turns, so that both meet the same state of memory.
  for (int run = 0; run < bench::runs(); ++run) {
    const double before = bench::residentMegabytes();
    bench::resetPeakMemory();
    {
      platform::PhaseRecorder phases;
      QElapsedTimer t;
      t.start();
      path = transmission::CreateFileTrasmissione(
          dm, {{}, [] { return data::DatiInvio{"0", "0", "", 0, "", QDate()}; }, {}});
      platform::phase(nullptr);
      totals << t.nsecsElapsed() / 1e9;
      for (const auto& p : phases.phases()) program[p.first] << p.second;
    }
    peaks << bench::peakMegabytes() - before;
    if (path.isEmpty()) return {name, 0, 0, 0, {}, "ERRORE: " + op.popups().join(" | "), false};
    if (!recordLength) {
      QFile f(path);
      f.open(QIODevice::ReadOnly);
      size = f.size();
      recordLength = int(f.readLine().size()) - 2;
    }
    RawArchive raw(dataFolder);
    QElapsedTimer t;
    t.start();
    floorChecks(raw, idDenuncia);
    const double checks = t.nsecsElapsed() / 1e9;
    t.restart();
    const double write = floorRecords(raw, idDenuncia, recordLength, copy);
    const double records = t.nsecsElapsed() / 1e9;
    t.restart();
    floorDeclaration(dataFolder, idDenuncia, path);
    const double declaration = t.nsecsElapsed() / 1e9;
    floor["controlli"] << checks;
    floor["composizione"] << records - write;
    floor["scrittura"] << write;
    floor["denuncia"] << declaration;
    floorTotals << checks + records + declaration;
  }
  // Each run replaced the file of the run before, the program's as the floor's.
  QFile::remove(copy);
  bench::Result r;
  r.scenario = name;
  r.seconds = bench::median(totals);
  r.limitSeconds = bench::median(floorTotals);
  r.peakMegabytes = bench::median(peaks);
  r.targetRatio = 1.5;
  for (const char* p : {"controlli", "composizione", "scrittura", "denuncia"})
    r.phases << bench::Phase{p, bench::median(program.value(p)), bench::median(floor.value(p))};
  // The digest shows at a glance whether a change of the writer changed a byte of the file.
  const QString sha1 = bench::sha1Of(path);
  const QString known = knownDigests().value(QString("%1/%2").arg(name).arg(n));
  r.sameFiles = known.isEmpty() || sha1.startsWith(known);
  r.note = QString("%1 MB, %2 record, sha1 %3 %4")
               .arg(size / 1e6, 0, 'f', 1)
               .arg(recordLength ? size / (recordLength + 2) : 0)
               .arg(sha1.left(12))
               .arg(known.isEmpty() ? "(non registrato)"
                    : r.sameFiles   ? "(invariato)"
                                    : "(CAMBIATO)");
  return r;
}

const bool registeredLong =
    bench::registerScenario("file-lungo", "file di una denuncia di tutte le utenze, tracciato dal 2011",
                            [] { return writeDeclaration("file-lungo", 2012); });
const bool registeredShort =
    bench::registerScenario("file-corto", "file di una denuncia di tutte le utenze, tracciato fino al 2010",
                            [] { return writeDeclaration("file-corto", 2010); });
}  // namespace
