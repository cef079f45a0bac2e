#include "verifica/VerificaDenuncia.h"

#include "data/Datamodule.h"
#include "data/RecordsIO.h"
#include "platform/Operator.h"
#include "platform/Statement.h"
#include "transmission/DetailPipeline.h"
#include "transmission/DetailSource.h"

namespace verifica {

std::optional<EsitoVerifica> verificaDenuncia(Tdm& dm, int idDenuncia, const Consegna& consegna) {
  platform::Statement d =
      dm.Database1.prepare(QStringLiteral("SELECT * FROM DENUNCE WHERE ID_DENUNCIA = :den"));
  d.bind(QStringLiteral("den"), idDenuncia);
  if (!d.step()) return std::nullopt;
  data::StatementReader denunciaRow(d);
  transmission::Fornitura fornitura;
  fornitura.denuncia = data::readDenuncia(denunciaRow);
  fornitura.ente = dm.config.ente;
  fornitura.today = dm.today();

  VerificaInvio verifica(fornitura);
  for (const Constatazione& c : verifica.prendiConstatazioni()) consegna(c);
  // Read as the writer reads them, every value its record would judge included, and judged
  // as the writer composes them, on the writer's pipeline: the findings of a batch are
  // handed on while the next batch is judged.
  transmission::DetailSource source(dm.Database1, idDenuncia);
  transmission::DetailPipeline pipeline(source, fornitura.denuncia.TIPO);
  // Each record composed once, straight from its row as the writer composes it; only those
  // it cannot compose are built again, by the rule that says why.
  pipeline.compose(transmission::layoutForYear(fornitura.denuncia.ANNO), true);
  // Of those, the request's values are judged straight from the row where they can be.
  pipeline.facts();
  QList<Constatazione> trovate[2];
  pipeline.run(
      [&](transmission::DetailPipeline::Batch& b) {
        for (int i = 0; i < b.size; ++i)
          if (b.onlyFacts[size_t(i)])
            verifica.giudica(b.facts[size_t(i)], b.inputs[size_t(i)], trovate[b.index]);
          else
            verifica.giudica(b.inputs[size_t(i)], trovate[b.index], b.composed[size_t(i)]);
      },
      [&](transmission::DetailPipeline::Batch& b) {
        for (const Constatazione& c : trovate[b.index]) consegna(c);
        trovate[b.index].clear();
        return true;
      });
  return verifica.esito();
}

std::optional<EsitoVerifica> verificaDenuncia(Tdm& dm, int idDenuncia) {
  QList<Constatazione> tutte;
  std::optional<EsitoVerifica> esito =
      verificaDenuncia(dm, idDenuncia, [&tutte](const Constatazione& c) { tutte.append(c); });
  if (esito) esito->constatazioni = std::move(tutte);
  return esito;
}

bool confermaScrittura(Tdm& dm, int idDenuncia, int elencate) {
  // Only the errors listed are kept, as lines of the message.
  QStringList righe;
  bool oltre = false;
  int anno = 0;
  QString tipo;
  std::optional<EsitoVerifica> esito;
  {
    platform::BusyCursor busy(dm.op());
    platform::Statement d =
        dm.Database1.prepare(QStringLiteral("SELECT ANNO, TIPO FROM DENUNCE WHERE ID_DENUNCIA = :den"));
    d.bind(QStringLiteral("den"), idDenuncia);
    if (d.step()) {
      data::StatementReader row(d);
      anno = row.integer("ANNO");
      tipo = row.text("TIPO");
    }
    esito = verificaDenuncia(dm, idDenuncia, [&](const Constatazione& c) {
      if (c.gravita != Gravita::Errore || oltre) return;
      if (righe.size() == elencate) {
        righe << QStringLiteral("... (l'elenco completo è nella finestra «Verifica»)");
        oltre = true;
        return;
      }
      const QString dove = c.ID_RICHIESTA == 0 ? QStringLiteral("Ente")
                                               : QStringLiteral("Richiesta n. %1").arg(c.ID_RICHIESTA);
      righe
          << (c.campo.isEmpty()
                  ? QStringLiteral("%1: %2").arg(dove, c.messaggio)
                  : QStringLiteral("%1, %2: %3").arg(dove, etichettaCampo(c.campo, anno, tipo), c.messaggio));
    });
  }
  if (!esito || esito->errori() == 0) return true;
  const QString testo =
      QStringLiteral(
          "La verifica prima dell'invio ha trovato %1. %2\r\r%3\r\rSi vuole scrivere comunque il "
          "file di trasmissione?")
          .arg(esito->errori() == 1 ? QStringLiteral("un errore")
                                    : QStringLiteral("%1 errori").arg(esito->errori()),
               esito->riepilogo().join(QStringLiteral(" ")), righe.join(u'\r'));
  return dm.op().message(QStringLiteral("Verifica prima dell'invio"), testo, platform::Icon::Question,
                         platform::Yes | platform::No, platform::No) == platform::Yes;
}

}  // namespace verifica
