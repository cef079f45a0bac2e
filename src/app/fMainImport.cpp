// "Importazione da gestionale": the import window, shown with the normal tables closed and
// the import's handles open; everything is reopened afterwards, also after a failure.

#include "app/fMain.h"
#include "data/Datamodule.h"
#include "transmission/Importazione.h"
#include "transmission/ui/fImporta.h"

void TfrmMain::actImportazioneExecute() {
  TfrmImporta window(dm_, op_, this);
  transmission::ImportTables tables(dm_);
  window.exec();
}
