/*
 * Writes the requester block of a detail record: the ten fields PERS_CF to PROV_SEDE in table
 * order, with the requester's type choosing which half holds data and which is blanked. A missing
 * requester or an unknown type refuses the record and blanks the whole block. A missing
 * municipality refuses it and blanks only that municipality's two fields.
 */
#include "transmission/RequesterBlock.h"

namespace transmission {
namespace {

// Each field is still handed over, blank, because the composer takes fields in table order and the
// next field must be the one it expects.
void blankBlock(RecordComposer& c) {
  for (const char* name : {"PERS_CF", "PERS_COGNOME", "PERS_NOME", "PERS_SESSO", "PERS_DNASCITA",
                           "COMUNE_NASCITA", "PROV_NASCITA", "AZ_DENOMINAZIONE", "COMUNE_SEDE", "PROV_SEDE"})
    c.blank(name);
}

}  // namespace

void fillRichiedente(RecordComposer& c, const DettaglioInput& input) {
  if (!input.richiedente) {
    // ID_RICHIEDENTE is the request's own column, hence false; the other refusals here name the
    // requester's columns.
    c.refuse(QStringLiteral("ID_RICHIEDENTE"), false, QString::number(input.richiesta.ID_RICHIEDENTE),
             QStringLiteral("Utente non trovato in archivio"));
    return blankBlock(c);
  }
  const data::Richiedente& p = *input.richiedente;
  if (p.TIPO_RICHIEDENTE == QLatin1String("A")) {
    c.text("PERS_CF", p.PERS_CF);
    c.blank("PERS_COGNOME");
    c.blank("PERS_NOME");
    c.blank("PERS_SESSO");
    // exact rather than date, because an unset date in the long layout's DB field would give
    // blanks.
    c.exact("PERS_DNASCITA", QStringLiteral("00000000"));  // a body has no birth date, in both layouts
    c.blank("COMUNE_NASCITA");
    c.blank("PROV_NASCITA");
    c.text("AZ_DENOMINAZIONE", p.AZ_DENOMINAZIONE);
    if (input.comuni.sede) {
      c.text("COMUNE_SEDE", input.comuni.sede->NOME);
      c.text("PROV_SEDE", input.comuni.sede->PROV);
    } else {
      c.refuse(QStringLiteral("ID_COMUNE_AZ"), true, QString::number(p.ID_COMUNE_AZ),
               QStringLiteral("Comune della sede dell'utenza non impostato"));
      c.blank("COMUNE_SEDE");
      c.blank("PROV_SEDE");
    }
    return;
  }
  if (p.TIPO_RICHIEDENTE == QLatin1String("P")) {
    c.text("PERS_CF", p.PERS_CF);
    c.text("PERS_COGNOME", p.PERS_COGNOME);
    c.text("PERS_NOME", p.PERS_NOME);
    c.text("PERS_SESSO", p.PERS_SESSO);
    c.date("PERS_DNASCITA", p.PERS_DNASCITA);  // not set: zeros short, blanks long
    if (input.comuni.nascita) {
      c.text("COMUNE_NASCITA", input.comuni.nascita->NOME);
      c.text("PROV_NASCITA", input.comuni.nascita->PROV);
    } else {
      // Word for word as the program has always said it, blank after the apostrophe included.
      c.refuse(QStringLiteral("ID_COMUNE"), true, QString::number(p.ID_COMUNE),
               QStringLiteral("Comune della sede dell' utenza non impostato"));
      c.blank("COMUNE_NASCITA");
      c.blank("PROV_NASCITA");
    }
    c.blank("AZ_DENOMINAZIONE");
    c.blank("COMUNE_SEDE");
    c.blank("PROV_SEDE");
    return;
  }
  // Any type other than A or P, empty included, lands here with its value quoted in the message.
  c.refuse(QStringLiteral("TIPO_RICHIEDENTE"), true, p.TIPO_RICHIEDENTE,
           QStringLiteral("Tipo utente non riconosciuto"));
  blankBlock(c);
}

}  // namespace transmission
