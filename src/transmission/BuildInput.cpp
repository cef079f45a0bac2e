/*
 * Fills the detail record's inputs and helps name them: it turns a built record's bytes back into
 * text, resolves a request's municipalities through the caller's lookup, recovers integers too
 * large for the record's int, and names a request in messages. lookupComuni reuses visitComuni, so
 * the pairing of slots with references stays in one place.
 */
#include "transmission/BuildInput.h"

#include "platform/Text.h"
#include "transmission/Layout.h"

namespace transmission {
namespace {

// IDs of 0 or below never reach the lookup, so an absent reference or a missing requester gives
// nothing.
std::optional<data::Comune> find(int id, const ComuneLookup& lookup) {
  if (id <= 0) return std::nullopt;
  return lookup(id);
}

}  // namespace

QString BuildResult::record() const {
  return platform::fromWindows1252(bytes);
}

ComuniRichiesta lookupComuni(const data::Richiesta& richiesta,
                             const std::optional<data::Richiedente>& richiedente,
                             const ComuneLookup& lookup) {
  ComuniRichiesta comuni;
  visitComuni(comuni, richiesta, richiedente,
              [&](std::optional<data::Comune>& slot, int id) { slot = find(id, lookup); });
  return comuni;
}

// The first entry for the column that holds an integer wins; entries holding only text are
// skipped, and `valore` comes back.
qint64 interoMemorizzato(const DettaglioInput& input, const char* colonna, int valore) {
  for (const ValoreNonLetto& v : input.nonLetti)
    if (v.intero && v.colonna == QLatin1String(colonna)) return *v.intero;
  return valore;
}

QString descriviUtenza(const DettaglioInput& input) {
  const data::Richiesta& r = input.richiesta;
  const QString codice = input.richiedente ? input.richiedente->PERS_CF.trimmed() : QString();
  const QString contratto = (isElectricity(input.serviceCode) ? r.COD_UTENTE : r.ESTREMI_CONTRATTO).trimmed();
  // With neither the holder's code nor a reference, only the number names the request, e.g.
  // "Richiesta n. 17".
  if (codice.isEmpty() && contratto.isEmpty()) return QStringLiteral("Richiesta n. %1").arg(r.ID_RICHIESTA);
  QString text =
      QStringLiteral("Utenza ") + (codice.isEmpty() ? QStringLiteral("(senza codice fiscale)") : codice);
  if (!contratto.isEmpty()) text += QStringLiteral(" / ") + contratto;
  // One holder may have several contracts with one reference: the number tells them apart.
  return text + QStringLiteral(" (richiesta n. %1)").arg(r.ID_RICHIESTA);
}

}  // namespace transmission
