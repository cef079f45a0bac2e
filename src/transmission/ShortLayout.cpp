/*
 * Builds the records of the short layout: the header or trailer of a supply, the requester span of
 * a detail record, and the whole detail record of one request. Each builder makes a RecordComposer
 * over the field table chosen by layout, record kind and whether the service is electricity, fills
 * the fields by name, and returns what finish() gives. BuildDettaglio fills the requester part
 * through fillRichiedente, as BuildRichiedente does, and then the rest of the request.
 */
#include "transmission/ShortLayout.h"

#include "platform/Text.h"
#include "transmission/RecordComposer.h"
#include "transmission/RequesterBlock.h"
#include "transmission/SupplyCodes.h"

namespace transmission {
namespace {

// The header composer's description callback returns this for the trailer as well as for the
// header.
const QString kHeaderContext = QStringLiteral("Intestazione del file");

}  // namespace

BuildResult BuildTesta(RecordType type, const Fornitura& f) {
  // Header and trailer share one field table, and only TIPO_RECORD tells them apart.
  RecordComposer c(recordFields(Layout::Short, RecordKind::Header, false), [] { return kHeaderContext; });
  // Any type other than RecordType::Header is written as a trailer, "9".
  c.text("TIPO_RECORD", type == RecordType::Header ? QStringLiteral("0") : QStringLiteral("9"));
  c.text("CODICE_FORNITURA", supplyCode(f.denuncia.TIPO, Layout::Short));
  c.text("ENTE_CODICEFISCALE", f.ente.CODICEFISCALE);
  c.text("ENTE_DENOMINAZIONE", f.ente.DENOMINAZIONE);
  c.text("ENTE_CITTA", f.ente.CITTA);
  c.text("ENTE_PROVINCIA", f.ente.PROVINCIA);
  c.number("ANNO", f.denuncia.ANNO);
  c.number("ANNO_INVIO", f.denuncia.ANNO);
  c.number("PROGRESSIVO", f.denuncia.PROGRESSIVO);
  c.date("DATA_INVIO", f.today);
  return c.finish();
}

BuildResult BuildRichiedente(const DettaglioInput& input) {
  // The 2 and 171 match the span this builder fills, positions 2 to 171 of the detail table.
  RecordComposer c(
      recordFields(Layout::Short, RecordKind::Detail, isElectricity(input.serviceCode)),
      [&input] { return descriviUtenza(input); }, 2, 171);
  c.judgeUnread(input.nonLetti);
  fillRichiedente(c, input);
  return c.finish();
}

BuildResult BuildDettaglio(const DettaglioInput& input) {
  const bool ee = isElectricity(input.serviceCode);
  const data::Richiesta& r = input.richiesta;
  const ComuniRichiesta& comuni = input.comuni;
  RecordComposer c(recordFields(Layout::Short, RecordKind::Detail, ee),
                   [&input] { return descriviUtenza(input); });

  c.judgeUnread(input.nonLetti);
  // Every integer field passes through interoMemorizzato under its own name before it is written.
  auto number = [&](const char* name, int value) { c.number(name, interoMemorizzato(input, name, value)); };
  // A municipality that is not found leaves its fields blank and refuses the record.
  auto comune = [&](const std::optional<data::Comune>& m, const char* nome, const char* secondo, bool codice,
                    const char* colonna, int id, const char* missing) {
    // The second field gets the cadastral code when codice is set, and the province otherwise.
    if (m) {
      c.text(nome, m->NOME);
      c.text(secondo, codice ? m->CODICE : m->PROV);
      return;
    }
    // A null message means no refusal. The cadastral municipality passes nullptr, so a missing one
    // only has its two fields blanked.
    if (missing) c.refuse(QLatin1String(colonna), false, QString::number(id), QString::fromUtf8(missing));
    c.blank(nome);
    c.blank(secondo);
  };
  fillRichiedente(c, input);
  comune(comuni.fiscale, "COMUNE_FISCALE", "PROV_FISCALE", false, "ID_COMUNE_FISCALE", r.ID_COMUNE_FISCALE,
         "Comune del domicilio fiscale non trovato");
  c.text("QUALIFICA_RICHIEDENTE", r.QUALIFICA_RICHIEDENTE);
  if (ee) {
    c.text("COD_UTENTE", r.COD_UTENTE);
    number("COD_MERCEOLOGICO", r.COD_MERCEOLOGICO);
  } else {
    c.text("ESTREMI_CONTRATTO", r.ESTREMI_CONTRATTO);
  }
  c.date("DATA_ATTIVAZIONE", r.DATA_ATTIVAZIONE);
  c.text("TIPOLOGIA_UTENZA", r.TIPOLOGIA_UTENZA);

  comune(comuni.amministrativo, "COMUNE_AMM", "PROV_AMM", false, "ID_COMUNE_AMM", r.ID_COMUNE_AMM,
         "Comune amministrativo di ubicazione non trovato");
  comune(comuni.catastale, "COMUNE_CAT", "CODICE_CAT", true, "ID_COMUNE_CAT", r.ID_COMUNE_CAT, nullptr);

  c.text("INDIRIZZO_UBI", r.INDIRIZZO_UBI);
  c.text("TIPO_UNITA", r.TIPO_UNITA);
  c.text("SEZIONE", r.SEZIONE);
  number("FOGLIO", r.FOGLIO);
  number("PARTICELLA", r.PARTICELLA);
  number("EST_PART", r.EST_PART);
  c.text("TIPO_PART", r.TIPO_PART);
  number("SUBALTERNO", r.SUBALTERNO);
  // An empty absence code is written as "0", which readDettaglio clears again on import.
  c.text("COD_ASSENZA_CAT", r.COD_ASSENZA_CAT.isEmpty() ? QStringLiteral("0") : r.COD_ASSENZA_CAT);
  number("MESI_FATT", r.MESI_FATT);
  if (ee) number("KW", r.KW);
  const qint64 consumo = interoMemorizzato(input, "CONSUMO_ANNUO", r.CONSUMO_ANNUO);
  // Sign and size are written apart: a consumption of -1500 gives SEGNO "-" and CONSUMO_ANNUO
  // 1500.
  c.text("SEGNO", consumo < 0 ? QStringLiteral("-") : QStringLiteral("+"));
  c.number("CONSUMO_ANNUO", consumo < 0 ? -consumo : consumo);

  BuildResult result = c.finish();
  // Upper-casing is applied only to a successful record.
  if (result.ok()) result.bytes = platform::upperAscii(std::move(result.bytes));
  return result;
}

}  // namespace transmission
