// The batch check of the stored codice fiscale of every person of the registry.

#include "data/Datamodule.h"
#include "data/RecordsIO.h"
#include "platform/Operator.h"
#include "registry/CodiceFiscale.h"

bool Tdm::CheckCodiciFiscali() {
  mtProblemi.clear();
  platform::BusyCursor busy(op());
  Q1.close();
  Q1.setKeepRows(false);
  Q1.setSql(QStringList{"select R.*,C.CODICE from RICHIEDENTI R", "join COMUNI C on (R.ID_COMUNE = C.ID)",
                        "where (R.TIPO_RICHIEDENTE = 'P')"});
  Q1.open();
  const QStringList names = Q1.fieldNames();
  auto column = [&](const char* name) { return int(names.indexOf(QLatin1String(name))); };
  const int cognome = column("PERS_COGNOME"), nome = column("PERS_NOME"), sesso = column("PERS_SESSO"),
            nascita = column("PERS_DNASCITA"), cf = column("PERS_CF"), codice = column("CODICE");
  // A missing birth date counts as the zero date of the calendar the codes were made with.
  const QDate zeroDate(1899, 12, 30);
  for (; !Q1.eof(); Q1.next()) {
    const QDate born = data::toDate(Q1.value(nascita));
    const QString computed =
        registry::ComputeCodiceFiscale(Q1.value(cognome).toString(), Q1.value(nome).toString(),
                                       Q1.value(sesso).toString(), born.isValid() ? born : zeroDate,
                                       Q1.value(codice).toString());
    const QString stored = Q1.value(cf).toString();
    if (computed != stored)
      mtProblemi.append({Q1.value(cognome), Q1.value(nome), stored, Q1.value(sesso), born.isValid() ? QVariant(born) : QVariant()});
    op().processEvents();
  }
  Q1.close();
  if (mtProblemi.isEmpty()) return false;
  busy.release();
  op().message(QStringLiteral("VELARO"),
               QStringLiteral("Da controlli effettuati sui dati inseriti, sono stati rilevati alcuni problemi sui Codici "
                              "Fiscali. Adesso sarà mostrato un elenco dei soggetti per i quali è stato rilevato il "
                              "problema."),
               platform::Icon::None, platform::Ok, platform::Ok);
  PrintProblemi();
  return true;
}
