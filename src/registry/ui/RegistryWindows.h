#pragma once
// The registry's long-lived windows, made once at start and reused: the registry window,
// the search, the pick list, the kind chooser and the two requester dialogs. They are what
// the data module shows through its RegistryDialogs seam (plug them in with
// `dm.registryDialogs = &windows`).

#include <QObject>

#include "data/RegistryDialogs.h"

class QWidget;
class Tdm;
class TdlgRichAz;
class TdlgRichPers;
class TdlgRicerca;
class TdlgSelTipoRich;
class TdlgSeleziona;
class TfrmRichPers;

namespace platform {
class Operator;
}

namespace registry::ui {

class RegistryWindows : public QObject, public data::RegistryDialogs {
  Q_OBJECT
 public:
  // parent: the window the dialogs belong to (the main window), or none.
  RegistryWindows(Tdm& dm, platform::Operator& op, QWidget* parent = nullptr);
  ~RegistryWindows() override;

  bool editRichiedente() override;
  void seleziona() override;

  // The main window's commands "Archivio Richiedenti" and "Ricerca in anagrafica".
  void showRichiedenti();
  void showRicerca();

  TdlgRichPers* dlgRichPers;
  TdlgRichAz* dlgRichAz;
  TfrmRichPers* frmRichPers;
  TdlgRicerca* dlgRicerca;
  TdlgSeleziona* dlgSeleziona;
  TdlgSelTipoRich* dlgSelTipoRich;

 private:
  Tdm& dm_;
};

}  // namespace registry::ui
