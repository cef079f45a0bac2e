/*
 * Lists, in Italian, what a request still lacks before it may be saved, given its declaration and
 * its holder, and turns such a list into the popup's list markup. The checks chosen depend on the
 * declaration's year (after 2010 or not) and on whether its service is electricity or another.
 * Each failed check adds its label in the order written, so the operator reads them in that order.
 */
#include "data/ValidaRichiesta.h"

#include "data/Schema.h"

namespace data {

QString richiedenteMancante(int idRichiesta) {
  return QStringLiteral("Il richiedente della richiesta n. %1 non esiste più in archivio").arg(idRichiesta);
}

QStringList problemiRichiesta(const data::Richiesta& r, const data::Denuncia& d,
                              const std::optional<data::Richiedente>& titolare) {
  // Returns before checking anything else, so a request without holder gives the single item and
  // nothing more.
  if (r.ID_RICHIEDENTE <= 0) return {kTitolare};
  QStringList items;
  if (!titolare) items << richiedenteMancante(r.ID_RICHIESTA);
  // Adds the label only when its condition fails; labels are UTF-8 literals.
  auto check = [&items](bool ok, const char* item) {
    if (!ok) items << QString::fromUtf8(item);
  };
  const bool ee = d.TIPO == data::kEE;
  check(r.ID_COMUNE_FISCALE > 0, "Comune del domicilio fiscale");
  // From 2011 the contract kind is required and the administrative municipality is not; up to 2010
  // the reverse holds.
  if (d.ANNO > 2010) {
    if (ee)
      check(!r.COD_UTENTE.trimmed().isEmpty(), "Codice utenza");
    else
      check(!r.ESTREMI_CONTRATTO.trimmed().isEmpty(), "Estremi del contratto");
    check(!r.TIPO_CONTRATTO.isEmpty(), "Tipologia contratto");
  } else {
    if (ee) {
      check(!r.COD_UTENTE.trimmed().isEmpty(), "Codice utenza");
      // A merchandise code is a number: 0 is what an empty field stores.
      check(r.COD_MERCEOLOGICO != 0, "Codice merceologico");
    } else {
      check(!r.ESTREMI_CONTRATTO.trimmed().isEmpty(), "Estremi del contratto");
    }
    check(r.ID_COMUNE_AMM > 0, "Comune amministrativo di ubicazione");
  }
  check(r.DATA_ATTIVAZIONE.isValid(), "Data di attivazione utenza");
  check(!r.TIPOLOGIA_UTENZA.isEmpty(), "Tipologia utenza");
  check(!r.INDIRIZZO_UBI.isEmpty(), "Indirizzo ubicazione");
  check(r.ID_COMUNE_CAT > 0, "Comune catastale di ubicazione");
  // Only for a contract new or modified in the reference year: with ANNO 2012, an activation on
  // 2011-12-31 or an empty date adds the item.
  if (r.TIPO_CONTRATTO == QLatin1String("2") || r.TIPO_CONTRATTO == QLatin1String("3")) {
    // An empty date counts as lying before the year.
    const QDate& a = r.DATA_ATTIVAZIONE;
    check(a.isValid() && a >= QDate(d.ANNO, 1, 1) && a <= QDate(d.ANNO, 12, 31),
          "Data attivazione contratto non corretta");
  }
  return items;
}

QString elencoProblemi(const QStringList& problemi) {
  QString html;
  // Each item is only preceded by "<LI>", with no closing tag; an empty list gives an empty
  // string.
  for (const QString& p : problemi) html += QStringLiteral("<LI>") + p;
  return html;
}

}  // namespace data
