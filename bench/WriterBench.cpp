// Writing the transmission file of a declaration, in the long and in the short layout,
// against its floor measured in the same run with the sqlite3 C API and the system's calls
// on connections of its own (Floors.h):
// the same checks read bare, the same rows' needed columns read, composed into fixed
// records a chunk at a time, written to a new file made sure on disk and renamed, and the
// declaration's row updated durably.

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <algorithm>

#include "Archive.h"
#include "Bench.h"
#include "Floors.h"
#include "data/Datamodule.h"
#include "platform/Phases.h"
#include "platform/ScriptedOperator.h"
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
    peaks << bench::peakMegabytes();
    if (path.isEmpty()) return {name, 0, 0, 0, {}, "ERRORE: " + op.popups().join(" | "), false};
    if (!recordLength) {
      QFile f(path);
      f.open(QIODevice::ReadOnly);
      size = f.size();
      recordLength = int(f.readLine().size()) - 2;
    }
    QElapsedTimer t;
    t.start();
    bench::floors::writerChecks(dataFolder, idDenuncia);
    const double checks = t.nsecsElapsed() / 1e9;
    t.restart();
    const double write = bench::floors::composeRecords(dataFolder, idDenuncia, recordLength, copy);
    const double records = t.nsecsElapsed() / 1e9;
    t.restart();
    bench::floors::rememberFile(dataFolder, idDenuncia, path);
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
  r.peakMegabytes = *std::max_element(peaks.cbegin(), peaks.cend());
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
