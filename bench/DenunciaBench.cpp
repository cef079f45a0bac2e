// Opening a declaration of all the requests (1,000,000 with --grande) as the declaration
// window does (its requests linked to it, a grid model of four columns, three of them looked
// up from the holder) and reading its first and last screenful, against the raw query of
// the same rows on a connection of the floor's own.

#include <QDate>

#include "Archive.h"
#include "Bench.h"
#include "Floors.h"
#include "data/Datamodule.h"
#include "platform/ScriptedOperator.h"
#include "platform/TableModel.h"

namespace {
constexpr int kScreen = 40;  // rows of a screenful

bench::Result openDeclaration() {
  bench::SyntheticArchive a;
  a.years = {2012};
  bench::build(a, bench::requests(), 1, bench::requests() / 10);
  platform::ScriptedOperator op;
  Tdm dm(a.programFolder(), QDate(2026, 12, 11), op);
  dm.ttDENUNCE.first();
  using Column = platform::TableModel::Column;
  const QList<Column> columns{Column{"lkCognomeUt", "Cognome", {}}, Column{"lkNomeUt", "Nome", {}},
                              Column{"lkAzDenom", "Azienda/Ditta", {}},
                              Column{"INDIRIZZO_UBI", "Indirizzo immobile", {}}};
  int rows = 0;
  QString last;
  double peak = 0;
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
      [&] { dm.ttRICHIESTE.close(); }, &peak);

  const int id = dm.ttDENUNCE.integer("ID_DENUNCIA");
  const QString select =
      "SELECT P.PERS_COGNOME, P.PERS_NOME, P.AZ_DENOMINAZIONE, R.INDIRIZZO_UBI FROM RICHIESTE R LEFT JOIN "
      "RICHIEDENTI P "
      "ON P.ID_RICHIEDENTE = R.ID_RICHIEDENTE WHERE R.ID_DENUNCIA = ?1 ORDER BY R.ID_DENUNCIA %1, "
      "R.ID_RICHIESTA %1 LIMIT %2";
  const bench::floors::Connection c(dm.dataFolder(), {"RICHIESTE", "RICHIEDENTI"}, false);
  qint64 bytes = 0;
  const double limit = bench::medianSeconds([&] {
    for (const char* order : {"", "DESC"}) {
      bench::floors::Stmt st(c, select.arg(QLatin1String(order)).arg(kScreen).toUtf8().constData());
      sqlite3_bind_int(st, 1, id);
      while (sqlite3_step(st) == SQLITE_ROW)
        for (int col = 0; col < 4; ++col) bytes += sqlite3_column_bytes(st, col);
    }
  });
  bench::Result r;
  r.scenario = "denuncia";
  r.seconds = seconds;
  r.limitSeconds = limit;
  r.peakMegabytes = peak;
  r.note = QString("%1 richieste, prima e ultima schermata di %2 righe").arg(rows).arg(kScreen);
  return r;
}

const bool registered = bench::registerScenario(
    "denuncia", "finestra della denuncia di tutte le utenze: apertura, prima e ultima schermata",
    openDeclaration);
}  // namespace
