/*
 * Wires the main window's declaration commands. The declaration window is looked up among the main
 * window's direct children and created only on first need, so every later open reuses it. Deletion
 * is offered from the list's context menu. It goes ahead only for a declaration that is still
 * Aperta and not in use, and only after the operator confirms. Engine errors raised during
 * deletion are shown through op.error.
 */
#include "app/MainCommands.h"

#include <QAction>
#include <QTableView>

#include "app/fMain.h"
#include "data/Datamodule.h"
#include "data/Schema.h"
#include "declarations/Denunce.h"
#include "declarations/ui/dDenunce.h"
#include "platform/EngineError.h"
#include "platform/Operator.h"

namespace app {

namespace {
// The declaration window, made once with the main window and reused.
TdlgDenunce& declarationWindow(TfrmMain& w, Tdm& dm, platform::Operator& op) {
  // The window is created with &w as parent, so the main window owns it and the next lookup finds
  // it.
  auto* window = w.findChild<TdlgDenunce*>(QString(), Qt::FindDirectChildrenOnly);
  if (!window) window = new TdlgDenunce(dm, op, &w);
  return *window;
}

// A declaration made by mistake (an exploratory click on a year link) can go, as long as
// nothing was entered in it and no file was written.
void deleteDeclaration(Tdm& dm, platform::Operator& op) {
  // Does nothing when there is no active, non-empty declaration table.
  if (!dm.ttDENUNCE.active() || dm.ttDENUNCE.isEmpty()) return;
  const bool deletable =
      dm.ttDENUNCE.text("STATO") == data::kAperta && !declarations::Denunce(dm).IsDenunciaInUse();
  if (!deletable) {
    op.popup(QStringLiteral("Si può eliminare solo una trasmissione ancora Aperta e senza utenze."));
    return;
  }
  // No is the default button, so Enter alone does not delete.
  if (op.message(
          QStringLiteral("Richiesta conferma"),
          QStringLiteral("Si vuole eliminare la trasmissione \"%1\"?").arg(dm.ttDENUNCE.text("DESCRIZIONE")),
          platform::Icon::Question, platform::Yes | platform::No, platform::No) != platform::Yes)
    return;
  // DeleteDenuncia can still refuse, and then the operator gets the same notice.
  if (!declarations::Denunce(dm).DeleteDenuncia())
    op.popup(QStringLiteral("Si può eliminare solo una trasmissione ancora Aperta e senza utenze."));
}
}  // namespace

void wireMainCommands(TfrmMain& w, Tdm& dm, platform::Operator& op) {
  auto* elimina = new QAction(QStringLiteral("Elimina trasmissione"), w.listadenunce);
  elimina->setObjectName(QStringLiteral("actEliminaDenuncia"));
  w.listadenunce->setContextMenuPolicy(Qt::ActionsContextMenu);
  w.listadenunce->addAction(elimina);
  // dm and op are captured by reference, so they must outlive the main window and the action.
  QObject::connect(elimina, &QAction::triggered, &w, [&dm, &op] {
    try {
      deleteDeclaration(dm, op);
    } catch (const platform::EngineError& e) {
      op.error(QStringLiteral("VELARO"), e.message());
    }
  });
}

void openDeclaration(TfrmMain& w, Tdm& dm, platform::Operator& op) {
  declarationWindow(w, dm, op).exec();
}

void newDeclarationForYear(TfrmMain& w, Tdm& dm, platform::Operator& op, int year) {
  const QString service = w.selectedService();
  // Without a selected service nothing is created and nothing is shown.
  if (service.isEmpty()) return;
  if (declarations::Denunce(dm).CreateDenuncia(year, service)) {
    openDeclaration(w, dm, op);
    return;
  }
  op.popup(QStringLiteral(
               "Operazione annullata. E' probabile che esiste una trasmissione ancora aperta per l'anno ") +
           QString::number(year));
}

}  // namespace app
