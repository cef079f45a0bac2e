// "Importazione da gestionale": the import window, shown with the normal tables closed and
// the import's handles open; everything is reopened afterwards, also after a failure.

#include "app/fMain.h"
#include "data/Datamodule.h"
#include "tabelle/ui/wImportaTabella.h"
#include "transmission/Importazione.h"
#include "transmission/ui/fImporta.h"

void TfrmMain::actImportazioneExecute() {
  TfrmImporta window(dm_, op_, this);
  transmission::ImportTables tables(dm_);
  window.exec();
}

// "Importazione da foglio di calcolo": the windows' handles are read again afterwards, as
// the import wrote past them.
void TfrmMain::actImportazioneTabellaExecute() {
  tabelle::ui::TwizImportaTabella wizard(dm_, op_, this);
  wizard.exec();
  for (platform::TableHandle* t : {&dm_.ttDENUNCE, &dm_.ttRICHIEDENTI, &dm_.ttRICHIESTE})
    if (t->active()) t->refresh();
}
