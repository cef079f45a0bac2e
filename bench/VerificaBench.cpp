// The check before sending over a declaration of 100,000 requests, against at most one
// second and at most the writing of that declaration's file in the same run: it does the
// writer's work (every record is composed) without writing.

#include <QDate>
#include <algorithm>

#include "Archive.h"
#include "Bench.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "transmission/CreateFileTrasmissione.h"
#include "verifica/VerificaDenuncia.h"

namespace {
bench::Result verify() {
  bench::SyntheticArchive a;
  a.years = {2012};
  bench::build(a, 100000, 1, 50000);
  platform::ScriptedOperator op;
  Tdm dm(a.programFolder(), QDate(2026, 12, 11), op);
  dm.config.ente = {
      "COMUNE DI PROVA", "VIA ROMA 1", "00100", "ROMA", "RM", "00112233445", "", "", "", "", "H501"};
  dm.ttDENUNCE.first();
  const int id = dm.ttDENUNCE.integer(QStringLiteral("ID_DENUNCIA"));
  QString path;
  const double writing = bench::medianSeconds([&] {
    path = transmission::CreateFileTrasmissione(
        dm, {{}, [] { return data::DatiInvio{"0", "0", "", 0, "", QDate()}; }, {}});
  });
  std::optional<verifica::EsitoVerifica> esito;
  const double seconds = bench::medianSeconds([&] { esito = verifica::verificaDenuncia(dm, id); });
  const double limit = std::min(1.0, writing);
  if (!esito || path.isEmpty())
    return bench::Result{"verifica-invio", seconds, limit, 0, {}, "ERRORE: " + op.popups().join(" | ")};
  return bench::Result{"verifica-invio",
                       seconds,
                       limit,
                       0,
                       {},
                       QString("%1 richieste, %2 errori, %3 avvisi; scrittura del file %4 s")
                           .arg(esito->richieste)
                           .arg(esito->errori())
                           .arg(esito->avvisi())
                           .arg(writing, 0, 'f', 3),
                       true,
                       1};
}

const bool registered = bench::registerScenario(
    "verifica-invio",
    "verifica prima dell'invio di 100.000 utenze (al più 1 s e non più della scrittura del file)", verify);
}  // namespace
