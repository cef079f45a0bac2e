/*
 * Checks the "Opzioni di invio" form as typed and turns it into the DatiInvio the writer uses.
 * checkSenderForm may rewrite the protocol, so datiInvioFrom should be given the form after the
 * checks have passed.
 */
#include "transmission/DatiInvio.h"

namespace transmission {

QString checkSenderForm(SenderForm& form) {
  if (form.tipocom.isEmpty()) return QStringLiteral("Scegliere un tipo di comunicazione");
  if (form.tipocom == QLatin1String("0") || form.tipocom == QLatin1String("3"))
    form.protocollo = QStringLiteral("0");
  // Without an intermediary the remaining fields are not checked, and datiInvioFrom leaves them at
  // their defaults.
  if (!form.cbIntermed) return {};
  if (form.cf.trimmed().isEmpty()) return QStringLiteral("Codice fiscale intermediario: campo obbligatorio");
  if (form.impegno.isEmpty()) return QStringLiteral("Predisposiz. comunicazione: campo obbligatorio");
  bool numeric = true;
  // Only toInt's success flag matters: an empty CAF code counts as numeric, "12" passes and "1a"
  // fails.
  if (!form.caf.trimmed().isEmpty()) form.caf.trimmed().toInt(&numeric);
  if (!numeric) return QStringLiteral("Codice CAF: deve essere numerico");
  if (!form.data_impegno.isValid()) return QStringLiteral("Data dell'impegno: campo obbligatorio");
  return {};
}

data::DatiInvio datiInvioFrom(const SenderForm& form) {
  data::DatiInvio d;
  d.TipoComunicazione = form.tipocom;
  d.Protocollo = form.protocollo;
  if (form.cbIntermed) {
    d.CfIntermediario = form.cf.trimmed();
    d.CodiceCaf = form.caf.trimmed().isEmpty() ? 0 : form.caf.trimmed().toInt();
    d.Impegno = form.impegno;
    d.DataImpegno = form.data_impegno;
  }
  return d;
}

bool protocolEnabled(const QString& tipocom) {
  return tipocom == QLatin1String("1") || tipocom == QLatin1String("2");
}

}  // namespace transmission
