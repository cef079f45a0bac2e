// The main window's commands on the archive's files: backup, restore and repair. Each
// closes the database for the whole dialog and opens it again afterwards, also when the
// dialog fails (Tdm::TablesClosed).

#include <QAction>
#include <QDir>

#include "app/AppState.h"
#include "app/fMain.h"
#include "data/ConfigFile.h"
#include "data/Datamodule.h"
#include "maintenance/BackupName.h"
#include "maintenance/Migrate.h"
#include "maintenance/ui/BckRstBox.h"
#include "maintenance/ui/RepairBox.h"
#include "platform/Operator.h"

void TfrmMain::wireMaintenanceCommands() {
  connectCommands({{actSalvataggio, &TfrmMain::actSalvataggioExecute},
                   {actRipristino, &TfrmMain::actRipristinoExecute},
                   {actRiparazione, &TfrmMain::actRiparazioneExecute}});
}

void TfrmMain::actSalvataggioExecute() {
  Tdm::TablesClosed closed(dm_, true);
  const QString backupFolder = dm_.programFolder() + QStringLiteral("Salvataggi/");
  QDir().mkpath(backupFolder);
  TdlgBckRstBox box(op_, dm_.today(), this);
  box.Mode = 0;
  box.BaseName = maintenance::backupBaseName(app::kEditionYear);
  box.Extension = QStringLiteral("ZIP");
  box.BackupFolder = backupFolder;
  box.DataFolder = dm_.dataFolder();
  box.Server = dm_.Database1.server();
  box.filetypes = {QStringLiteral("*.dat"), QStringLiteral("*.idx")};
  box.SettingsFile = data::configFilePath(dm_.programFolder());
  box.exec();
}

void TfrmMain::actRipristinoExecute() {
  Tdm::TablesClosed closed(dm_, true);
  TdlgBckRstBox box(op_, dm_.today(), this);
  box.Mode = 1;
  box.Extension = QStringLiteral("zip");
  box.DataFolder = dm_.dataFolder();
  box.Server = dm_.Database1.server();
  box.SettingsFile = data::findFile(dm_.programFolder(), QStringLiteral("VELARO.INI"));
  box.exec();
  // The Ente's data put back take effect at once.
  if (box.SettingsRestored) dm_.ReadConfig();
}

void TfrmMain::actRiparazioneExecute() {
  if (dm_.onServer()) {
    op_.message(QStringLiteral("Riparazione archivi"), maintenance::serverRepairText(),
                platform::Icon::Information, platform::Ok, platform::Ok);
    return;
  }
  TdlgRepairBox box(op_, this);
  Tdm::TablesClosed closed(dm_, true);
  box.ShowTables(dm_.dataFolder());
}
