#include "transmission/ShortLayout.h"

#include "platform/Text.h"
#include "transmission/RecordComposer.h"
#include "transmission/RequesterBlock.h"
#include "transmission/SupplyCodes.h"

namespace transmission {
namespace {

const QString kHeaderContext = QStringLiteral("Intestazione del file");

}  // namespace

BuildResult BuildTesta(RecordType type, const Fornitura& f) {
  RecordComposer c(recordFields(Layout::Short, RecordKind::Header, false), [] { return kHeaderContext; });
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
  RecordComposer c(
      recordFields(Layout::Short, RecordKind::Detail, isElectricity(input.serviceCode)),
      [&input] { return descriviUtenza(input); }, 2, 171);
  if (auto problem = fillRichiedente(c, input)) return c.fail(*problem);
  return c.finish();
}

BuildResult BuildDettaglio(const DettaglioInput& input) {
  const bool ee = isElectricity(input.serviceCode);
  const data::Richiesta& r = input.richiesta;
  const ComuniRichiesta& comuni = input.comuni;
  RecordComposer c(recordFields(Layout::Short, RecordKind::Detail, ee),
                   [&input] { return descriviUtenza(input); });

  if (auto problem = fillRichiedente(c, input)) return c.fail(*problem);
  if (!comuni.fiscale) return c.fail(QStringLiteral("Comune del domicilio fiscale non trovato"));
  c.text("COMUNE_FISCALE", comuni.fiscale->NOME);
  c.text("PROV_FISCALE", comuni.fiscale->PROV);
  c.text("QUALIFICA_RICHIEDENTE", r.QUALIFICA_RICHIEDENTE);
  if (ee) {
    c.text("COD_UTENTE", r.COD_UTENTE);
    c.number("COD_MERCEOLOGICO", r.COD_MERCEOLOGICO);
  } else {
    c.text("ESTREMI_CONTRATTO", r.ESTREMI_CONTRATTO);
  }
  c.date("DATA_ATTIVAZIONE", r.DATA_ATTIVAZIONE);
  c.text("TIPOLOGIA_UTENZA", r.TIPOLOGIA_UTENZA);

  if (!comuni.amministrativo)
    return c.fail(QStringLiteral("Comune amministrativo di ubicazione non trovato"));
  c.text("COMUNE_AMM", comuni.amministrativo->NOME);
  c.text("PROV_AMM", comuni.amministrativo->PROV);
  if (comuni.catastale) {
    c.text("COMUNE_CAT", comuni.catastale->NOME);
    c.text("CODICE_CAT", comuni.catastale->CODICE);
  } else {
    c.blank("COMUNE_CAT");
    c.blank("CODICE_CAT");
  }

  c.text("INDIRIZZO_UBI", r.INDIRIZZO_UBI);
  c.text("TIPO_UNITA", r.TIPO_UNITA);
  c.text("SEZIONE", r.SEZIONE);
  c.number("FOGLIO", r.FOGLIO);
  c.number("PARTICELLA", r.PARTICELLA);
  c.number("EST_PART", r.EST_PART);
  c.text("TIPO_PART", r.TIPO_PART);
  c.number("SUBALTERNO", r.SUBALTERNO);
  c.text("COD_ASSENZA_CAT", r.COD_ASSENZA_CAT.isEmpty() ? QStringLiteral("0") : r.COD_ASSENZA_CAT);
  c.number("MESI_FATT", r.MESI_FATT);
  if (ee) c.number("KW", r.KW);
  c.text("SEGNO", r.CONSUMO_ANNUO < 0 ? QStringLiteral("-") : QStringLiteral("+"));
  c.number("CONSUMO_ANNUO", qAbs(qint64(r.CONSUMO_ANNUO)));

  BuildResult result = c.finish();
  if (result.ok()) result.bytes = platform::upperAscii(std::move(result.bytes));
  return result;
}

}  // namespace transmission
