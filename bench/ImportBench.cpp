// Importing a supply file of as many detail lines as the archive has requests (half of
// them repeating a fifth as many persons, municipalities by their real names) into an
// archive of those requests and half as many requesters. The program's part is what the
// operator waits for: the check of the file, the import's tables opened, the import, the
// tables closed. Its floor reads, checks and imports the same file into a copy of the same
// archive with the SQLite C API (Floors.h); both copies must end with the same rows.

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <memory>

#include "Archive.h"
#include "Bench.h"
#include "Floors.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/SystemFiles.h"
#include "transmission/Importazione.h"

namespace {

// A copy of the archive at rest, as the operator's is: made sure on disk before the timing,
// so that neither the import nor its floor waits for the copy's own pages to be written
// when it commits.
void copyFolder(const QString& from, const QString& to) {
  QDir().mkpath(to);
  for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files)) {
    const QString target = to + '/' + f.fileName();
    QFile::copy(f.filePath(), target);
    QFile copy(target);
    if (copy.open(QIODevice::ReadWrite)) platform::system::flushFile(copy.handle());
  }
}

bench::Result importa() {
  const int n = bench::requests();
  const int requesters = n / 2;
  bench::SyntheticArchive a;
  bench::build(a, n, 8, requesters);
  const QString path = a.programFolder() + "fornitura.txt";
  bench::writeSupplyFile(a.programFolder() + "dati/", path, n, n / 5);

  platform::ScriptedOperator op;
  const QDate today(2026, 12, 11);
  bool ok = true, floorOk = true;
  int importate = 0, floorImportate = 0, floorNuovi = 0;
  double cpuSeconds = 0;  // of the last run: on a shared machine the wall time waits for others
  double peak = 0;
  QList<double> times, floors, checks;
  std::unique_ptr<QTemporaryDir> programCopy, floorCopy;
  // The program and its floor take turns, each on a fresh copy of the archive.
  for (int run = 0; run < bench::runs(); ++run) {
    programCopy = std::make_unique<QTemporaryDir>();
    copyFolder(a.programFolder() + "dati", programCopy->path() + "/dati");
    {
      Tdm dm(programCopy->path(), today, op);
      double check = 0;
      times << bench::timed(
          [&] {
            const std::clock_t cpu = std::clock();
            transmission::ImportSession s;
            QElapsedTimer t;
            t.start();
            s.check = transmission::checkSupplyFile(path, today, {});
            check = t.nsecsElapsed() / 1e9;
            transmission::ImportTables frame(dm);
            ok = s.check.accepted && transmission::Importazione(dm).Importa(path, s) && ok;
            importate = s.importate;
            cpuSeconds = double(std::clock() - cpu) / CLOCKS_PER_SEC;
          },
          &peak);
      checks << check;
    }
    floorCopy = std::make_unique<QTemporaryDir>();
    copyFolder(a.programFolder() + "dati", floorCopy->path() + "/dati");
    floors << bench::timed([&] {
      const bench::floors::ImportFigures f = bench::floors::importSupply(floorCopy->path() + "/dati/", path);
      floorOk = floorOk && f.ok;
      floorImportate = f.importate;
      floorNuovi = f.nuoviRichiedenti;
    });
  }
  // The floor did the program's work only if it stored the same rows.
  const QString programRows =
      bench::floors::importedRowsDigest(programCopy->path() + "/dati/", requesters + 1, qint64(n) + 1);
  const QString floorRows =
      bench::floors::importedRowsDigest(floorCopy->path() + "/dati/", requesters + 1, qint64(n) + 1);
  const bool same = programRows == floorRows;
  bench::Result r;
  r.scenario = "importa";
  r.seconds = bench::median(times);
  r.limitSeconds = bench::median(floors);
  r.peakMegabytes = peak;
  r.phases << bench::Phase{"controllo del file", bench::median(checks), 0};
  r.note = QString("%1%2 richieste, %3 richiedenti nuovi, %4 righe/s, CPU %5 s; righe %6 %7")
               .arg(ok && floorOk && same && importate == floorImportate ? "" : "ERRORE: ")
               .arg(importate)
               .arg(floorNuovi)
               .arg(int(n / r.seconds))
               .arg(cpuSeconds, 0, 'f', 2)
               .arg(programRows)
               .arg(same ? "(uguali al pavimento)" : "(DIVERSE dal pavimento " + floorRows + ")");
  r.targetRatio = 1.5;
  return r;
}

const bool registered = bench::registerScenario(
    "importa", "importazione di un file di tante utenze quante l'archivio ne ha (100.000 o 1.000.000)",
    importa);
}  // namespace
