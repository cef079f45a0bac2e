#include "verifica/VerificaDenuncia.h"

#include <vector>

#include "data/Datamodule.h"
#include "data/RecordsIO.h"
#include "platform/BatchWorker.h"
#include "platform/Operator.h"
#include "platform/Statement.h"
#include "transmission/DetailSource.h"

namespace verifica {

std::optional<EsitoVerifica> verificaDenuncia(Tdm& dm, int idDenuncia) {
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
  // Read as the writer reads them, every value its record would judge included, and judged
  // as the writer composes them: a batch on a thread of its own while this one reads the next.
  transmission::DetailSource source(dm.Database1, idDenuncia);
  constexpr int kLotto = 512;
  struct Lotto {
    std::vector<transmission::DettaglioInput> richieste;
    int size = 0;
  } lotti[2];
  for (Lotto& l : lotti) {
    l.richieste.resize(kLotto);
    for (transmission::DettaglioInput& r : l.richieste) r.serviceCode = fornitura.denuncia.TIPO;
  }
  auto leggi = [&](Lotto& l) {
    l.size = 0;
    while (l.size < kLotto && source.next(l.richieste[size_t(l.size)])) ++l.size;
  };
  {
    platform::BatchWorker<Lotto> giudice([&](Lotto& l) {
      for (int i = 0; i < l.size; ++i) {
        source.resolveComuni(l.richieste[size_t(i)]);
        verifica.aggiungi(l.richieste[size_t(i)]);
      }
    });
    Lotto* ora = &lotti[0];
    Lotto* dopo = &lotti[1];
    leggi(*ora);
    while (ora->size > 0) {
      giudice.start(*ora);
      dopo->size = 0;
      if (ora->size == kLotto) leggi(*dopo);
      giudice.wait();
      std::swap(ora, dopo);
    }
  }
  return verifica.esito();
}

bool confermaScrittura(Tdm& dm, int idDenuncia, int elencate) {
  std::optional<EsitoVerifica> esito;
  {
    platform::BusyCursor busy(dm.op());
    esito = verificaDenuncia(dm, idDenuncia);
  }
  if (!esito || esito->errori() == 0) return true;
  QStringList righe;
  for (const Constatazione& c : esito->constatazioni) {
    if (c.gravita != Gravita::Errore) continue;
    if (righe.size() == elencate) {
      righe << QStringLiteral("... (l'elenco completo è nella finestra «Verifica»)");
      break;
    }
    const QString dove =
        c.ID_RICHIESTA == 0 ? QStringLiteral("Ente") : QStringLiteral("Richiesta n. %1").arg(c.ID_RICHIESTA);
    righe << (c.campo.isEmpty()
                  ? QStringLiteral("%1: %2").arg(dove, c.messaggio)
                  : QStringLiteral("%1, %2: %3")
                        .arg(dove, etichettaCampo(c.campo, esito->anno, esito->tipo), c.messaggio));
  }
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
