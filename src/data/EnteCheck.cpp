/*
 * Checks the Ente's data field by field and turns the failures into a notice. enteProblems adds
 * one item for each failed check, and enteProblemsMessage puts a heading in front and joins the
 * items with no separator.
 */
#include "data/EnteCheck.h"

namespace data {

QStringList enteProblems(const EnteConfig& ente) {
  QStringList items;
  if (ente.DENOMINAZIONE.trimmed().isEmpty())
    items << QStringLiteral("<LI>Denominazione Ente - campo obbligatorio");
  if (ente.INDIRIZZO.trimmed().isEmpty()) items << QStringLiteral("<LI>Indirizzo - campo obbligatorio");
  if (ente.CAP.trimmed().isEmpty()) items << QStringLiteral("<LI>CAP - campo obbligatorio");
  if (ente.CITTA.trimmed().isEmpty()) items << QStringLiteral("<LI>Città - campo obbligatorio");
  if (ente.BELFIORE.trimmed().isEmpty())
    items << QStringLiteral("<LI>Codice belfiore dell'ente - campo obbligatorio");
  if (ente.PROVINCIA.trimmed().isEmpty()) items << QStringLiteral("<LI>Provincia - campo obbligatorio");
  // Only the length after trimming is checked, so any 11 characters pass. A 16-character personal
  // fiscal code is reported as wrong.
  if (ente.CODICEFISCALE.trimmed().size() != 11)
    items << QStringLiteral("<LI>Codice Fiscale Ente - valore errato o mancante");
  return items;
}

QString enteProblemsMessage(const QStringList& problems) {
  if (problems.isEmpty()) return {};
  return QStringLiteral("Sono stati riscontrati i seguenti problemi:<BR>") + problems.join(QString());
}

}  // namespace data
