// The check before sending over a declaration of all the requests (100,000, or 1,000,000
// with --grande), as velaro-cli runs it (each finding made a line as it is found), against
// its floor: the same rows read, the same rules applied and the same records composed, bare
// (Floors.h), counting the same findings. It does the writer's work without writing, so it
// must also take no longer than writing that declaration's file in the same run.

#include <QDate>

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
  // The findings are made lines of text as velaro-cli prints them, and dropped a buffer at a
  // time: the command's work without its terminal.
  QString lines;
  const QString errore = verifica::testoGravita(verifica::Gravita::Errore);
  const QString avviso = verifica::testoGravita(verifica::Gravita::Avviso);
  int ente = 0;  // the findings about the Ente, which the floor leaves out
  auto print = [&](const verifica::Constatazione& c) {
    ente += c.ID_RICHIESTA == 0;
    // Piece by piece into the buffer, as a text stream takes them.
    lines += QString::number(c.ID_RICHIESTA);
    lines += u';';
    lines += c.gravita == verifica::Gravita::Errore ? errore : avviso;
    lines += u';';
    lines += c.campo;
    lines += u';';
    lines += c.messaggio;
    lines += u'\n';
    if (lines.size() > (1 << 16)) lines.resize(0);
  };
  std::optional<verifica::EsitoVerifica> esito;
  bench::floors::CheckFigures bare;
  double peak = 0;
  QList<double> times, floors;
  // The program and its floor take turns; the file is written after, so that the check's
  // peak memory is its own.
  for (int run = 0; run < bench::runs(); ++run) {
    ente = 0;
    times << bench::timed([&] { esito = verifica::verificaDenuncia(dm, id, print); }, &peak);
    floors << bench::timed([&] { bare = bench::floors::checkDeclaration(dataFolder, id); });
  }
  QString path;
  const double writing = bench::medianSeconds([&] {
    path = transmission::CreateFileTrasmissione(
        dm, {{}, [] { return data::DatiInvio{"0", "0", "", 0, "", QDate()}; }, {}});
  });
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
  // The floor counts what the program finds: a floor that skipped a rule would show here.
  const bool same = bare.richieste == esito->richieste && bare.errori == esito->errori() - ente &&
                    bare.avvisi == esito->avvisi() && bare.richiesteConErrori == esito->richiesteConErrori;
  r.note = QString("%1 richieste, %2 errori, %3 avvisi (pavimento: %4, %5, %6 %7); scrittura del file %8 s")
               .arg(esito->richieste)
               .arg(esito->errori())
               .arg(esito->avvisi())
               .arg(bare.richieste)
               .arg(bare.errori)
               .arg(bare.avvisi)
               .arg(same ? "(gli stessi)" : "(DIVERSI)")
               .arg(writing, 0, 'f', 3);
  return r;
}

const bool registered = bench::registerScenario("verifica-invio",
                                                "verifica prima dell'invio di tutte le utenze (entro 1,5 "
                                                "volte il pavimento e non più della scrittura del "
                                                "file)",
                                                verify);
}  // namespace
