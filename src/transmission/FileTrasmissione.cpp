/*
 * Builds the transmission file's name and checks the Ente's configuration before a header is
 * written. problemiDatiEnte turns the list from checkDatiEnte into one message.
 */
#include "transmission/FileTrasmissione.h"

namespace transmission {

QString fileName(const QString& tipo, int anno, int progressivo) {
  return QStringLiteral("VLR_%1_%2_%3.txt").arg(tipo).arg(anno).arg(progressivo);
}

QStringList checkDatiEnte(const data::EnteConfig& ente) {
  QStringList items;
  // The length is taken without trimming, so any padding spaces count toward the eleven.
  if (ente.CODICEFISCALE.size() != 11) items << QStringLiteral("<LI>Codice Fiscale Ente non valido");
  if (ente.DENOMINAZIONE.trimmed().isEmpty()) items << QStringLiteral("<LI>Denominazione Ente non valida");
  if (ente.CITTA.trimmed().isEmpty())
    items << QStringLiteral("<LI>Comune del domicilio fiscale dell'Ente non valido");
  if (ente.PROVINCIA.trimmed().isEmpty())
    items << QStringLiteral("<LI>Provincia del domicilio fiscale dell'Ente non valido");
  return items;
}

QString problemiDatiEnte(const data::EnteConfig& ente) {
  const QStringList items = checkDatiEnte(ente);
  if (items.isEmpty()) return {};
  // Each item already begins with <LI>, so the items are joined with no separator.
  return QStringLiteral("Sono stati rilevati i seguenti problemi:<BR>") + items.join(QString());
}

bool withoutDetails(const QString& tipoComunicazione) {
  return tipoComunicazione == QLatin1String("2") || tipoComunicazione == QLatin1String("3");
}

}  // namespace transmission
