// The check before sending over a declaration of all the requests (100,000, or 1,000,000
// with --grande), against its floor: the writer's checks and the same rows read and composed
// into records, bare (Floors.h), without writing. It does the writer's work without writing,
// so it must also take no longer than writing that declaration's file in the same run.

#include <QDate>
#include <QFile>
#include <algorithm>

#include "Archive.h"
#include "Bench.h"
#include "Floors.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "transmission/CreateFileTrasmissione.h"
#include "verifica/VerificaDenuncia.h"

namespace {
bench::Result verify() {
  const int n = bench::requests();
  bench::SyntheticArchive a;
  a.years = {2012};
  bench::build(a, n, 1, n / 2);
  platform::ScriptedOperator op;
  Tdm dm(a.programFolder(), QDate(2026, 12, 11), op);
  dm.config.ente = {
      "COMUNE DI PROVA", "VIA ROMA 1", "00100", "ROMA", "RM", "00112233445", "", "", "", "", "H501"};
  dm.ttDENUNCE.first();
  const int id = dm.ttDENUNCE.integer(QStringLiteral("ID_DENUNCIA"));
  const QString dataFolder = a.programFolder() + "dati/";
  QString path;
  const double writing = bench::medianSeconds([&] {
    path = transmission::CreateFileTrasmissione(
        dm, {{}, [] { return data::DatiInvio{"0", "0", "", 0, "", QDate()}; }, {}});
  });
  int recordLength = 0;
  {
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) recordLength = int(f.readLine().size()) - 2;
  }
  std::optional<verifica::EsitoVerifica> esito;
  double peak = 0;
  QList<double> times, floors;
  int records = 0;
  for (int run = 0; run < bench::runs(); ++run) {
    times << bench::timed([&] { esito = verifica::verificaDenuncia(dm, id); }, &peak);
    floors << bench::timed([&] {
      bench::floors::writerChecks(dataFolder, id);
      bench::floors::composeRecords(dataFolder, id, std::max(1, recordLength), {}, &records);
    });
  }
  bench::Result r;
  r.scenario = "verifica-invio";
  r.seconds = bench::median(times);
  r.limitSeconds = bench::median(floors);
  r.peakMegabytes = peak;
  r.targetRatio = 1.5;
  r.ceilingSeconds = writing;
  r.ceilingName = "scrivi-file";
  r.targetMegabytes = 100;
  r.phases << bench::Phase{"scrittura del file", writing, 0};
  if (!esito || path.isEmpty()) {
    r.note = "ERRORE: " + op.popups().join(" | ");
    return r;
  }
  r.note = QString("%1 richieste (%2 composte dal pavimento), %3 errori, %4 avvisi; scrittura del file %5 s")
               .arg(esito->richieste)
               .arg(records)
               .arg(esito->errori())
               .arg(esito->avvisi())
               .arg(writing, 0, 'f', 3);
  return r;
}

const bool registered = bench::registerScenario("verifica-invio",
                                                "verifica prima dell'invio di tutte le utenze (entro 1,5 "
                                                "volte il pavimento e non più della scrittura del "
                                                "file)",
                                                verify);
}  // namespace
