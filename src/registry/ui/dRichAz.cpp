/*
 * Builds the form for a body requester on top of RichiedenteDialog. Three fields are bound to the
 * current row of ttRICHIEDENTI, laid out and tab-ordered, then handed to finish so that Enter
 * moves between them. Saving checks the row through registry::problemiAzienda.
 */
#include "registry/ui/dRichAz.h"

#include <QFormLayout>
#include <QLineEdit>

#include "data/Datamodule.h"
#include "platform/ui/ComuneBox.h"
#include "registry/Richiedenti.h"

TdlgRichAz::TdlgRichAz(Tdm& dm, platform::Operator& op, QWidget* parent)
    : RichiedenteDialog(dm, op, QStringLiteral("Richiedente - Persona non Fisica"),
                        QStringLiteral("Dati del soggetto"), parent) {
  setObjectName(QStringLiteral("dlgRichAz"));
  // Up to 25 characters can be typed; the record keeps the first 16.
  edPIva = textField("edPIva", QStringLiteral("PERS_CF"), 25);
  edDenominazione = textField("edDenominazione", QStringLiteral("AZ_DENOMINAZIONE"), 50);
  // The seat combo lists the municipalities of ttCOMUNI by name and writes the chosen one's ID
  // into ID_COMUNE_AZ.
  lcbSede = new platform::ui::ComuneBox(page_);
  lcbSede->setObjectName(QStringLiteral("lcbSede"));
  lcbSede->setComuni(dm.ttCOMUNI, platform::ui::ComuneBox::Columns::Nome);
  lcbSede->bind(table(), QStringLiteral("ID_COMUNE_AZ"));
  form_->addRow(QStringLiteral("P.Iva"), edPIva);
  form_->addRow(QStringLiteral("Denominazione:"), edDenominazione);
  form_->addRow(QStringLiteral("Sede - Comune:"), lcbSede);
  setTabOrder(edPIva, edDenominazione);
  setTabOrder(edDenominazione, lcbSede);
  // finish comes last because it watches only the fields already on the page and sizes the dialog
  // to them.
  finish(edPIva);
}

QStringList TdlgRichAz::problems() const {
  return registry::problemiAzienda(table());
}
