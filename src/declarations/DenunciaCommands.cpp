/*
 * Runs the declaration window's two commands on the current row of ttDENUNCE, asking and telling
 * the operator only through the Operator. CambiaAnno reads a year, refuses one that does not
 * parse, equals the declaration's year or is later than ultimoAnno of today, then renumbers the
 * row inside one transaction. CopiaIn refuses an open source or an empty selection, asks the
 * destination, then opens T1 on richieste.dat and appends one copy per selected bookmark through
 * Denunce::CopyRichiesta, all in one transaction, so a failing bookmark leaves no copy behind.
 */
#include "declarations/DenunciaCommands.h"

#include "data/Datamodule.h"
#include "data/Schema.h"
#include "declarations/Anni.h"
#include "declarations/Denunce.h"
#include "platform/EngineError.h"
#include "platform/LongOperation.h"
#include "platform/Operator.h"
#include "platform/Transaction.h"

namespace declarations {

void CambiaAnno(Tdm& dm, platform::Operator& op) {
  const std::optional<QString> entered =
      op.input(QStringLiteral("Cambia anno in:"), QStringLiteral("Cambio anno"),
               QString::number(ultimoAnno(dm.today())));
  // The operator cancelled: nothing is changed and nothing is shown.
  if (!entered) return;
  bool ok = false;
  const int anno = entered->toInt(&ok);
  if (!ok) {
    op.showMessage(QStringLiteral("L'anno inserito non è valido"));
    return;
  }
  if (anno == dm.ttDENUNCE.integer("ANNO")) {
    op.showMessage(*entered + QStringLiteral(" è già l'anno di questa denuncia"));
    return;
  }
  // Only a year up to the one offered as default is allowed; earlier years are all accepted.
  if (anno > ultimoAnno(dm.today())) {
    op.showMessage(QStringLiteral("Anno non consentito"));
    return;
  }
  {
    // The new number is the declaration's before another operator numbers in that year.
    platform::Transaction tx(dm.Database1);
    // The transaction is opened first so that NextProgressivo holds the year's numbering lock
    // until the row below is committed.
    const int progressivo = declarations::Denunce(dm).NextProgressivo(anno);
    dm.ttDENUNCE.edit();
    dm.ttDENUNCE.setValue("ANNO", anno);
    dm.ttDENUNCE.setValue("PROGRESSIVO", progressivo);
    dm.ttDENUNCE.setValue("DESCRIZIONE", QStringLiteral("Denuncia n. %1 / %2").arg(progressivo).arg(anno));
    // A failed post discards the edit and leaves without commit, so the transaction ends
    // uncommitted and the number taken is not kept.
    if (!dm.ttDENUNCE.post()) {
      dm.ttDENUNCE.cancel();
      return;
    }
    tx.commit();
  }
  op.showMessage(QStringLiteral("L'anno è stato cambiato in: ") + *entered);
}

bool CopiaIn(Tdm& dm, platform::Operator& op, const QList<qint64>& selected,
             const std::function<std::optional<int>()>& chooseDestination, const CopyProgress& progress) {
  if (dm.ttDENUNCE.text("STATO") == data::kAperta) {
    op.popup(QStringLiteral(
        "Impossibile copiare le utenze da una trasmissione ancora Aperta in una'altra trasmissione"));
    return false;
  }
  if (selected.isEmpty()) {
    op.popup(
        QStringLiteral("Non vi sono utenze selezionate. Per selezionare una utenza cliccare sulla riga "
                       "corrispondente tenendo premuto il tasto CTRL"));
    return false;
  }
  const std::optional<int> destination = chooseDestination();
  if (!destination) return false;

  platform::LongOperation busy(op);
  busy.setBar(progress);
  // The bar runs from 0 to the number of selected rows; each copy reports 1, 2, … n.
  busy.setMaximum(int(selected.size()));
  bool copied = false;
  try {
    // CopyRichiesta appends to T1, so T1 must be open on the requests' table before the loop.
    dm.T1.setTableName(QStringLiteral("richieste.dat"));
    dm.T1.open();
    platform::Transaction tx(dm.Database1);
    int done = 0;
    for (qint64 bookmark : selected) {
      // A bookmark that no longer leads to a row aborts the whole copy: the throw skips the
      // commit.
      if (!dm.ttRICHIESTE.gotoBookmark(bookmark))
        throw platform::EngineError(QStringLiteral("utenza non più presente"),
                                    platform::EngineError::Kind::Other);
      declarations::Denunce(dm).CopyRichiesta(*destination);
      busy.step(++done);
    }
    tx.commit();
    copied = true;
  } catch (const platform::EngineError&) {
  }
  // Run after both outcomes, so T1 is closed and the bar reset whether or not the copy went
  // through.
  dm.T1.close();
  progress.set(0);
  busy.releaseCursor();
  op.popup(
      copied ? QStringLiteral(
                   "Operazione completata. Le utenze sono state copiate nella trasmissione selezionata")
             : QStringLiteral("Si è verificato un errore durante la copia. L'operazione è stata annullata."));
  return copied;
}

}  // namespace declarations
