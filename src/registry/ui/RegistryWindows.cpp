#include "registry/ui/RegistryWindows.h"

#include "data/Datamodule.h"
#include "registry/ui/dRicerca.h"
#include "registry/ui/dRichAz.h"
#include "registry/ui/dRichPers.h"
#include "registry/ui/dSelTipoRich.h"
#include "registry/ui/dSeleziona.h"
#include "registry/ui/fRichPers.h"

namespace registry::ui {

RegistryWindows::RegistryWindows(Tdm& dm, platform::Operator& op, QWidget* parent)
    : QObject(parent), dm_(dm) {
  setObjectName(QStringLiteral("registryWindows"));
  dlgRichPers = new TdlgRichPers(dm, op, parent);
  dlgRichAz = new TdlgRichAz(dm, op, parent);
  frmRichPers = new TfrmRichPers(dm, op, parent);
  dlgRicerca = new TdlgRicerca(dm, op, parent);
  dlgSeleziona = new TdlgSeleziona(dm, op, parent);
  dlgSelTipoRich = new TdlgSelTipoRich(dm, parent);
}

RegistryWindows::~RegistryWindows() {
  // Without a parent the windows are this object's to end.
  if (!parent()) {
    delete dlgRichPers;
    delete dlgRichAz;
    delete frmRichPers;
    delete dlgRicerca;
    delete dlgSeleziona;
    delete dlgSelTipoRich;
  }
  if (dm_.registryDialogs == this) dm_.registryDialogs = nullptr;
}

bool RegistryWindows::editRichiedente() {
  const QString tipo = QStringLiteral("TIPO_RICHIEDENTE");
  if (dm_.ttRICHIEDENTI.text(tipo).isEmpty()) dlgSelTipoRich->exec();
  // A chooser dismissed without a choice leaves the kind empty: no dialog, and the caller
  // cancels the record as "Annulla" would.
  const QString kind = dm_.ttRICHIEDENTI.text(tipo);
  if (kind == QLatin1String("P")) return dlgRichPers->exec() == QDialog::Accepted;
  if (kind == QLatin1String("A")) return dlgRichAz->exec() == QDialog::Accepted;
  return false;
}

void RegistryWindows::seleziona() {
  dlgSeleziona->exec();
}

void RegistryWindows::showRichiedenti() {
  frmRichPers->exec();
}

void RegistryWindows::showRicerca() {
  dlgRicerca->exec();
}

}  // namespace registry::ui
