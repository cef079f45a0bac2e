#include "app/MainCommands.h"

#include "app/fMain.h"
#include "data/Datamodule.h"

#include <QAction>

namespace app {

void wireMainCommands(TfrmMain&, Tdm&, platform::Operator&) {}

void openDeclaration(TfrmMain&, Tdm&, platform::Operator&) {
  // The declaration window is not part of the program yet.
}

void newDeclarationForYear(TfrmMain&, Tdm&, platform::Operator&, int) {}

}  // namespace app
