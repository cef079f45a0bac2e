// Pictures of the registry's windows: the list, both requester dialogs, the kind chooser,
// the search with a result and the pick list, on a few sample requesters.

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "data/Datamodule.h"
#include "platform/Statement.h"
#include "registry/ui/RegistryWindows.h"
#include "registry/ui/dRicerca.h"
#include "registry/ui/dRichAz.h"
#include "registry/ui/dRichPers.h"
#include "registry/ui/dSelTipoRich.h"
#include "registry/ui/dSeleziona.h"
#include "registry/ui/fRichPers.h"

// Adds five sample requesters with direct SQL, then refreshes the table so it sees them. It builds
// the registry windows and registers them in dm.registryDialogs while they exist. Each window is
// saved with the table in the state it shows (browse, edit or append), and every edit or append is
// cancelled afterwards, so no change is posted.
void saveRegistryScreens(Tdm& dm, platform::Operator& op,
                         const std::function<void(QWidget&, const QString&)>& save) {
  // Each municipality ID comes from a subselect on COMUNI by code. If a code is missing, that
  // subselect yields NULL.
  dm.Database1.exec(
      "INSERT INTO RICHIEDENTI (TIPO_RICHIEDENTE, PERS_CF, PERS_COGNOME, PERS_NOME, PERS_SESSO, "
      "PERS_DNASCITA, "
      "ID_COMUNE, AZ_DENOMINAZIONE, ID_COMUNE_AZ) VALUES "
      "('P', 'RSSMRA80A01H501U', 'ROSSI', 'MARIO', 'M', '1980-01-01', (SELECT ID FROM COMUNI WHERE CODICE = "
      "'H501'), "
      "'', NULL), "
      "('P', 'BNCGFR99T31L219J', 'BIANCHI', 'GIANFRANCO', 'M', '1999-12-31', "
      "(SELECT ID FROM COMUNI WHERE CODICE = 'L219'), '', NULL), "
      "('A', '01234567890', '', '', '', NULL, NULL, 'ROSA SRL', (SELECT ID FROM COMUNI WHERE CODICE = "
      "'F205')), "
      "('P', 'RSSMRA75H55F205I', 'ROSSI', 'MARIA', 'F', '1975-06-15', (SELECT ID FROM COMUNI WHERE CODICE = "
      "'F205'), "
      "'', NULL), "
      "('A', '00304260409', '', '', '', NULL, NULL, 'ACQUEDOTTO DEL MONTE SPA', "
      "(SELECT ID FROM COMUNI WHERE CODICE = 'H294'))");
  dm.ttRICHIEDENTI.refresh();
  registry::ui::RegistryWindows windows(dm, op);
  dm.registryDialogs = &windows;

  dm.ttRICHIEDENTI.first();
  save(*windows.frmRichPers, "richiedenti");

  dm.ttRICHIEDENTI.edit();
  save(*windows.dlgRichPers, "richiedente_persona");
  dm.ttRICHIEDENTI.cancel();

  // The body's tax code is stored in the same PERS_CF column as a person's.
  dm.ttRICHIEDENTI.locate({"PERS_CF"}, {"01234567890"});
  dm.ttRICHIEDENTI.edit();
  save(*windows.dlgRichAz, "richiedente_soggetto");
  dm.ttRICHIEDENTI.cancel();

  dm.ttRICHIEDENTI.append();
  save(*windows.dlgSelTipoRich, "tipo_richiedente");
  dm.ttRICHIEDENTI.cancel();

  TdlgRicerca* search = windows.dlgRicerca;
  search->show();
  // Events are processed so the dialog is laid out before the text is typed and the search button
  // is clicked.
  QApplication::processEvents();
  search->edCognome->setText("ROS");
  search->btncerca->click();
  save(*search, "ricerca");

  dm.SelTipo = "R";
  save(*windows.dlgSeleziona, "selezione");
  // The pointer is cleared because the windows are destroyed when this function returns.
  dm.registryDialogs = nullptr;
}
