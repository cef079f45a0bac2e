// "Aggiornamenti automatici": the update dialog, made for the command and destroyed when
// it closes.

#include <QAction>

#include "app/AppState.h"
#include "app/fMain.h"
#include "data/Datamodule.h"
#include "update/ui/WWWUpdateBox.h"

void TfrmMain::wireUpdateCommand() {
  connectCommands({{actAggiornamento, &TfrmMain::actAggiornamentoExecute}});
}

void TfrmMain::actAggiornamentoExecute() {
  TdlgUpdateBox box(op_, app::updateFlag, QString::fromLatin1(app::kVersion), dm_.config.SERVERAGGIORNAMENTI,
                    this);
  box.exec();
}
