// The batch check of the stored codice fiscale of every person of the registry.

#include "data/Datamodule.h"
#include "data/RecordsIO.h"
#include "platform/LongOperation.h"
#include "platform/Operator.h"
#include "platform/Statement.h"
#include "registry/Anagrafe.h"
#include "registry/CodiceFiscale.h"
#include "reports/Stampe.h"

namespace registry {

bool Anagrafe::CheckCodiciFiscali() {
  Tdm& dm = dm_;
  platform::MemoryTable& mtProblemi = dm.mtProblemi;
  mtProblemi.clear();
  platform::LongOperation busy(dm.op());
  // The rows are read straight from the statement, each text into a buffer kept from row to
  // row: the check runs on every person of the registry before every transmission file.
  platform::Statement st = dm.Database1.prepare(QStringList{"select R.*,C.CODICE from RICHIEDENTI R",
                                                            "join COMUNI C on (R.ID_COMUNE = C.ID)",
                                                            "where (R.TIPO_RICHIEDENTE = 'P')"}
                                                    .join('\n'));
  data::StatementReader row(st);
  auto column = [&](const char* name) {
    for (int i = 0; i < st.columnCount(); ++i)
      if (st.columnName(i) == QLatin1String(name)) return i;
    return -1;
  };
  const int cognome = column("PERS_COGNOME"), nome = column("PERS_NOME"), sesso = column("PERS_SESSO"),
            nascita = column("PERS_DNASCITA"), cf = column("PERS_CF"), codice = column("CODICE");
  // A missing birth date counts as the zero date of the calendar the codes were made with.
  const QDate zeroDate(1899, 12, 30);
  QString surname, name, sex, stored, municipality;
  QDate born;
  while (st.step()) {
    row.assign(surname, cognome);
    row.assign(name, nome);
    row.assign(sex, sesso);
    row.assign(born, nascita);
    row.assign(municipality, codice);
    row.assign(stored, cf);
    const QString computed =
        registry::ComputeCodiceFiscale(surname, name, sex, born.isValid() ? born : zeroDate, municipality);
    if (computed != stored)
      mtProblemi.append({st.column(cognome), st.column(nome), st.column(cf).toString(), st.column(sesso),
                         born.isValid() ? QVariant(born) : QVariant()});
    dm.op().processEvents();
  }
  if (mtProblemi.isEmpty()) return false;
  busy.releaseCursor();
  dm.op().message(
      QStringLiteral("VELARO"),
      QStringLiteral(
          "Da controlli effettuati sui dati inseriti, sono stati rilevati alcuni problemi sui Codici "
          "Fiscali. Adesso sarà mostrato un elenco dei soggetti per i quali è stato rilevato il "
          "problema."),
      platform::Icon::None, platform::Ok, platform::Ok);
  reports::Stampe(dm).PrintProblemi();
  return true;
}

}  // namespace registry
