#include "app/MainCommands.h"

#include "app/fMain.h"
#include "data/Datamodule.h"

#include "platform/Operator.h"

#include <QAction>

namespace app {

void wireMainCommands(TfrmMain&, Tdm&, platform::Operator&) {}

void openDeclaration(TfrmMain&, Tdm&, platform::Operator&) {
  // The declaration window is not part of the program yet.
}

void newDeclarationForYear(TfrmMain& w, Tdm& dm, platform::Operator& op, int year) {
  const QString service = w.selectedService();
  if (service.isEmpty()) return;
  if (dm.CreateDenuncia(year, service)) {
    openDeclaration(w, dm, op);
    return;
  }
  op.popup(QStringLiteral("Operazione annullata. E' probabile che esiste una trasmissione ancora aperta per l'anno ") +
           QString::number(year));
}

}  // namespace app
