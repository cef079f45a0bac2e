// The batch check of the codice fiscale on 100,000 persons, against reading the same
// joined rows and nothing else.

#include "Archive.h"
#include "Bench.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"

#include <QDate>

namespace {
bench::Result check() {
  bench::SyntheticArchive a;
  bench::build(a, 10, 1, 111112);  // one in ten is a body: 100,000 persons
  platform::ScriptedOperator op;
  Tdm dm(a.programFolder(), QDate(2026, 12, 11), op);
  bool problems = true;
  const double seconds = bench::medianSeconds(5, [&] { problems = dm.CheckCodiciFiscali(); });
  int rows = 0;
  const double limit = bench::medianSeconds(5, [&] {
    platform::Statement st = dm.Database1.prepare(
        "select R.*,C.CODICE from RICHIEDENTI R join COMUNI C on (R.ID_COMUNE = C.ID) where (R.TIPO_RICHIEDENTE = 'P')");
    rows = 0;
    while (st.step()) ++rows;
  });
  return {"verifica-cf", seconds, limit,
          QString("%1 persone, %2").arg(rows).arg(problems ? "PROBLEMI TROVATI" : "nessun problema")};
}

const bool registered = bench::registerScenario("verifica-cf", "verifica dei codici fiscali di 100.000 persone", check);
}  // namespace
