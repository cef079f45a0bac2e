// Opening a declaration of 1,000,000 requests as the declaration window does (its requests
// linked to it, a grid model of four columns, three of them looked up from the holder) and
// reading its first and last screenful, against the raw query of the same rows.

#include <QDate>

#include "Archive.h"
#include "Bench.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/Statement.h"
#include "platform/TableModel.h"

namespace {
constexpr int kScreen = 40;  // rows of a screenful

bench::Result openDeclaration() {
  bench::SyntheticArchive a;
  a.years = {2012};
  bench::build(a, 1000000, 1, 100000);
  platform::ScriptedOperator op;
  Tdm dm(a.programFolder(), QDate(2026, 12, 11), op);
  dm.ttDENUNCE.first();
  using Column = platform::TableModel::Column;
  const QList<Column> columns{Column{"lkCognomeUt", "Cognome", {}}, Column{"lkNomeUt", "Nome", {}},
                              Column{"lkAzDenom", "Azienda/Ditta", {}},
                              Column{"INDIRIZZO_UBI", "Indirizzo immobile", {}}};
  int rows = 0;
  QString last;
  const double seconds = bench::medianSeconds(
      [&] {
        dm.ttRICHIESTE.open();
        platform::TableModel model(&dm.ttRICHIESTE, columns);
        rows = model.rowCount();
        auto screen = [&](int from) {
          for (int r = from; r < from + kScreen && r < rows; ++r)
            for (int c = 0; c < 4; ++c) last = model.data(model.index(r, c)).toString();
        };
        screen(0);
        screen(rows - kScreen);
      },
      [&] { dm.ttRICHIESTE.close(); });

  const int id = dm.ttDENUNCE.integer("ID_DENUNCIA");
  const QString select =
      "SELECT P.PERS_COGNOME, P.PERS_NOME, P.AZ_DENOMINAZIONE, R.INDIRIZZO_UBI FROM RICHIESTE R LEFT JOIN "
      "RICHIEDENTI P "
      "ON P.ID_RICHIEDENTE = R.ID_RICHIEDENTE WHERE R.ID_DENUNCIA = :d ORDER BY R.ID_DENUNCIA %1, "
      "R.ID_RICHIESTA %1 LIMIT %2";
  const double limit = bench::medianSeconds([&] {
    for (const char* order : {"", "DESC"}) {
      platform::Statement st = dm.Database1.prepare(select.arg(QLatin1String(order)).arg(kScreen));
      st.bind("d", id);
      while (st.step())
        for (int c = 0; c < 4; ++c) last = st.columnText(c);
    }
  });
  bench::Result r;
  r.scenario = "denuncia";
  r.seconds = seconds;
  r.limitSeconds = limit;
  r.note = QString("%1 richieste, prima e ultima schermata di %2 righe").arg(rows).arg(kScreen);
  return r;
}

const bool registered = bench::registerScenario(
    "denuncia", "finestra della denuncia su 1.000.000 di utenze: apertura, prima e ultima schermata",
    openDeclaration);
}  // namespace
