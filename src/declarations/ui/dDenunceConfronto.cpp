// The declaration window's command "Confronta con l'anno precedente".

#include "data/Datamodule.h"
#include "declarations/ui/dConfronto.h"
#include "declarations/ui/dDenunce.h"
#include "platform/Operator.h"

void TdlgDenunce::bConfrontaClick() {
  TdlgConfronto dialog(
      dm_, op_, dm_.ttDENUNCE.integer(QStringLiteral("ID_DENUNCIA")),
      [this](int idRichiesta) {
        bool found = false;
        {
          platform::BusyCursor busy(op_);
          found = dm_.ttRICHIESTE.locate({QStringLiteral("ID_RICHIESTA")}, {idRichiesta});
        }
        if (!found) {
          op_.popup(QStringLiteral("La richiesta %1 non è più nella denuncia.").arg(idRichiesta));
          return;
        }
        followCurrent();
        guarded(&TdlgDenunce::bEditRichClick);
      },
      this);
  if (dialog.pronto()) dialog.exec();
}
