// The declaration window's command "Confronta con l'anno precedente".

#include "data/Datamodule.h"
#include "declarations/ui/dConfronto.h"
#include "declarations/ui/dDenunce.h"

void TdlgDenunce::bConfrontaClick() {
  TdlgConfronto dialog(
      dm_, op_, dm_.ttDENUNCE.integer(QStringLiteral("ID_DENUNCIA")),
      [this](int idRichiesta) { openRichiesta(idRichiesta); }, this);
  if (dialog.pronto()) dialog.exec();
}
