// The main window's commands of the requester registry: the registry window and the search.

#include <QAction>

#include "app/fMain.h"
#include "registry/ui/RegistryWindows.h"

void TfrmMain::setRegistryWindows(registry::ui::RegistryWindows* windows) {
  registry_ = windows;
  for (QAction* action : {actRichiedenti, actRicerca}) {
    disconnect(action, &QAction::triggered, this, nullptr);
    action->setEnabled(windows != nullptr);
  }
  if (!windows) return;
  connect(actRichiedenti, &QAction::triggered, this, [this] {
    runGuarded([this] {
      if (registry_) registry_->showRichiedenti();
    });
  });
  connect(actRicerca, &QAction::triggered, this, [this] {
    runGuarded([this] {
      if (registry_) registry_->showRicerca();
    });
  });
}
