// The registry's operations on the data module; the dialogs they show are the registry
// windows', reached through Tdm::registryDialogs.
#include "data/Datamodule.h"

bool Tdm::EditRichiedente() {
  // A save refused because another user changed the requester meanwhile, where the
  // operator kept the values typed, shows the dialog again.
  while (registryDialogs && registryDialogs->editRichiedente()) {
    if (ttRICHIEDENTI.post()) return true;
    if (ttRICHIEDENTI.state() == platform::TableHandle::State::Browse) return false;
  }
  ttRICHIEDENTI.cancel();
  return false;
}

bool Tdm::NewRichiedente(const QString& code) {
  ttRICHIEDENTI.append();
  ttRICHIEDENTI.setValue("TIPO_RICHIEDENTE", code.size() == 16 ? "P" : "A");
  ttRICHIEDENTI.setValue("PERS_CF", code);
  return EditRichiedente();
}

bool Tdm::IsRichiedenteInUse(int idRichiedente) {
  Q1.close();
  Q1.setSql("select count(*) from RICHIESTE where (ID_RICHIEDENTE = :id)");
  Q1.bind("id", idRichiedente);
  Q1.open();
  const bool inUse = Q1.value(0).toInt() > 0;
  Q1.close();
  return inUse;
}

void Tdm::ShowSeleziona(const QString& tipo) {
  SelTipo = tipo;
  SelId = 0;
  if (registryDialogs) registryDialogs->seleziona();
}
