/*
 * Builds the header, trailer and detail records of the long layout through RecordComposer. Each
 * builder takes its field table from recordFields and fills the fields in the table's order. On
 * success, a builder returns the composed bytes. Refused values and internal errors come back as a
 * failed BuildResult. Detail records share the requester block through fillRichiedente. The type
 * of contract decides whether the activation date and cadastral data are written or left blank.
 */
#include "transmission/LongLayout.h"

#include "platform/Text.h"
#include "transmission/RecordComposer.h"
#include "transmission/RequesterBlock.h"
#include "transmission/SupplyCodes.h"

namespace transmission {
namespace {

// Shown in front of every message from a header or trailer, because those records belong to no
// single request.
const QString kHeaderContext = QStringLiteral("Intestazione del file");

// Contracts made or changed in the reference year carry their activation date and
// cadastral data; those that already existed carry neither.
bool newOrChanged(const data::Richiesta& r) {
  return r.TIPO_CONTRATTO == QLatin1String("2") || r.TIPO_CONTRATTO == QLatin1String("3");
}

}  // namespace

BuildResult BuildTesta2011(RecordType type, const Fornitura& f) {
  const data::DatiInvio& invio = f.datiInvio;
  // The header table is the same whatever the service, so the electricity flag is always false
  // here.
  RecordComposer c(recordFields(Layout::Long, RecordKind::Header, false), [] { return kHeaderContext; });
  // Header and trailer share one layout and differ only in this first character: "0" for the
  // header, "9" for the trailer.
  c.text("TIPO_RECORD", type == RecordType::Header ? QStringLiteral("0") : QStringLiteral("9"));
  c.text("CODICE_FORNITURA", supplyCode(f.denuncia.TIPO, Layout::Long));
  c.text("TIPO_COMUNICAZIONE", invio.TipoComunicazione);
  c.text("PROTOCOLLO", invio.Protocollo);
  c.text("ENTE_CODICEFISCALE", f.ente.CODICEFISCALE);
  c.text("ENTE_DENOMINAZIONE", platform::upperAscii(f.ente.DENOMINAZIONE));
  c.text("ENTE_CITTA", platform::upperAscii(f.ente.CITTA));
  c.text("ENTE_PROVINCIA", platform::upperAscii(f.ente.PROVINCIA));
  c.number("ANNO", f.denuncia.ANNO);
  const QString intermediario = invio.CfIntermediario.trimmed();
  // A CF_INTERMEDIARIO made only of spaces counts as missing, because it is trimmed before the
  // test.
  if (intermediario.isEmpty()) {
    // Without an intermediary its fields hold their empty values, whatever the dialog kept.
    c.blank("CF_INTERMEDIARIO");
    c.number("CODICE_CAF", 0);
    c.text("IMPEGNO", QStringLiteral("0"));
    c.blank("DATA_IMPEGNO");
  } else {
    c.text("CF_INTERMEDIARIO", intermediario);
    c.number("CODICE_CAF", invio.CodiceCaf);
    c.text("IMPEGNO", invio.Impegno);
    c.date("DATA_IMPEGNO", invio.DataImpegno);
  }
  return c.finish();
}

BuildResult BuildRichiedente2011(const DettaglioInput& input) {
  RecordComposer c(
      recordFields(Layout::Long, RecordKind::Detail, isElectricity(input.serviceCode)),
      [&input] { return descriviUtenza(input); }, 2, 214);
  c.judgeUnread(input.nonLetti);
  fillRichiedente(c, input);
  return c.finish();
}

BuildResult BuildDettaglio2011(const DettaglioInput& input) {
  const bool ee = isElectricity(input.serviceCode);
  const data::Richiesta& r = input.richiesta;
  RecordComposer c(recordFields(Layout::Long, RecordKind::Detail, ee),
                   [&input] { return descriviUtenza(input); });

  c.judgeUnread(input.nonLetti);
  // Each numeric field goes through interoMemorizzato before composition, under the same name the
  // composer uses to look for unread values.
  auto number = [&](const char* name, int value) { c.number(name, interoMemorizzato(input, name, value)); };
  fillRichiedente(c, input);
  c.text("QUALIFICA_RICHIEDENTE", r.QUALIFICA_RICHIEDENTE);
  // Electricity records have COD_UTENTE in this position and other services have
  // ESTREMI_CONTRATTO. The table from recordFields(ee) must list the field chosen here, or take
  // reports it out of place.
  c.text(ee ? "COD_UTENTE" : "ESTREMI_CONTRATTO", ee ? r.COD_UTENTE : r.ESTREMI_CONTRATTO);
  c.text("TIPOLOGIA_UTENZA", r.TIPOLOGIA_UTENZA);
  c.text("TIPO_CONTRATTO", r.TIPO_CONTRATTO);
  // For a TIPO_CONTRATTO other than "2" or "3", the date is blanked even when the request holds
  // one.
  if (newOrChanged(r))
    c.date("DATA_ATTIVAZIONE", r.DATA_ATTIVAZIONE);
  else
    c.blank("DATA_ATTIVAZIONE");
  c.text("INDIRIZZO_UBI", r.INDIRIZZO_UBI);
  // Without a cadastral municipality, the refusal is kept and the field is still blanked, so the
  // fields after it stay in position. The record then fails at finish.
  if (input.comuni.catastale) {
    c.text("CODICE_CAT", input.comuni.catastale->CODICE);
  } else {
    c.refuse(QStringLiteral("ID_COMUNE_CAT"), false, QString::number(r.ID_COMUNE_CAT),
             QStringLiteral("Comune comune di ubicazione non trovato"));
    c.blank("CODICE_CAT");
  }
  c.text("TIPO_UNITA", r.TIPO_UNITA);

  if (newOrChanged(r)) {
    c.text("COD_ASSENZA_CAT", r.COD_ASSENZA_CAT);
    c.text("SEZIONE", r.SEZIONE);
    number("FOGLIO", r.FOGLIO);
    number("PARTICELLA", r.PARTICELLA);
    number("SUBALTERNO", r.SUBALTERNO);
    number("EST_PART", r.EST_PART);
    c.text("TIPO_PART", r.TIPO_PART);
  } else {
    // Blanked in the same order as the branch above, because take accepts only the next field of
    // the table.
    for (const char* name :
         {"COD_ASSENZA_CAT", "SEZIONE", "FOGLIO", "PARTICELLA", "SUBALTERNO", "EST_PART", "TIPO_PART"})
      c.blank(name);
  }

  number("MESI_FATT", r.MESI_FATT);
  number("KW", r.KW);
  number("CONSUMO_ANNUO", r.CONSUMO_ANNUO);  // the layout has no sign: a negative amount is refused

  BuildResult result = c.finish();
  // Upper-cased only on success: a failure has no bytes worth keeping.
  if (result.ok()) result.bytes = platform::upperAscii(std::move(result.bytes));
  return result;
}

}  // namespace transmission
