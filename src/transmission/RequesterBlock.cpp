#include "transmission/RequesterBlock.h"

namespace transmission {

std::optional<QString> fillRichiedente(RecordComposer& c, const DettaglioInput& input) {
  if (!input.richiedente) return QStringLiteral("Utente non trovato in archivio");
  const data::Richiedente& p = *input.richiedente;
  c.text("PERS_CF", p.PERS_CF);
  if (p.TIPO_RICHIEDENTE == QLatin1String("A")) {
    if (!input.comuni.sede) return QStringLiteral("Comune della sede dell'utenza non impostato");
    c.blank("PERS_COGNOME");
    c.blank("PERS_NOME");
    c.blank("PERS_SESSO");
    c.exact("PERS_DNASCITA", QStringLiteral("00000000"));  // a body has no birth date, in both layouts
    c.blank("COMUNE_NASCITA");
    c.blank("PROV_NASCITA");
    c.text("AZ_DENOMINAZIONE", p.AZ_DENOMINAZIONE);
    c.text("COMUNE_SEDE", input.comuni.sede->NOME);
    c.text("PROV_SEDE", input.comuni.sede->PROV);
    return std::nullopt;
  }
  if (p.TIPO_RICHIEDENTE == QLatin1String("P")) {
    // Word for word as the program has always said it, blank after the apostrophe included.
    if (!input.comuni.nascita) return QStringLiteral("Comune della sede dell' utenza non impostato");
    c.text("PERS_COGNOME", p.PERS_COGNOME);
    c.text("PERS_NOME", p.PERS_NOME);
    c.text("PERS_SESSO", p.PERS_SESSO);
    c.date("PERS_DNASCITA", p.PERS_DNASCITA);  // not set: zeros short, blanks long
    c.text("COMUNE_NASCITA", input.comuni.nascita->NOME);
    c.text("PROV_NASCITA", input.comuni.nascita->PROV);
    c.blank("AZ_DENOMINAZIONE");
    c.blank("COMUNE_SEDE");
    c.blank("PROV_SEDE");
    return std::nullopt;
  }
  return QStringLiteral("Tipo utente non riconosciuto");
}

}  // namespace transmission
