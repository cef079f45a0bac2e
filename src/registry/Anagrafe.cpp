#include "registry/Anagrafe.h"

#include "data/Datamodule.h"

namespace registry {

bool Anagrafe::EditRichiedente() {
  // A save refused because another user changed the requester meanwhile, where the
  // operator kept the values typed, shows the dialog again.
  while (dm_.registryDialogs && dm_.registryDialogs->editRichiedente()) {
    if (dm_.ttRICHIEDENTI.post()) return true;
    if (dm_.ttRICHIEDENTI.state() == platform::TableHandle::State::Browse) return false;
  }
  dm_.ttRICHIEDENTI.cancel();
  return false;
}

bool Anagrafe::NewRichiedente(const QString& code) {
  dm_.ttRICHIEDENTI.append();
  dm_.ttRICHIEDENTI.setValue("TIPO_RICHIEDENTE", code.size() == 16 ? "P" : "A");
  dm_.ttRICHIEDENTI.setValue("PERS_CF", code);
  return EditRichiedente();
}

bool Anagrafe::IsRichiedenteInUse(int idRichiedente) {
  platform::Query& q = dm_.Q1;
  q.close();
  q.setSql("select count(*) from RICHIESTE where (ID_RICHIEDENTE = :id)");
  q.bind("id", idRichiedente);
  q.open();
  const bool inUse = q.value(0).toInt() > 0;
  q.close();
  return inUse;
}

void Anagrafe::ShowSeleziona(const QString& tipo) {
  dm_.SelTipo = tipo;
  dm_.SelId = 0;
  if (dm_.registryDialogs) dm_.registryDialogs->seleziona();
}

}  // namespace registry
