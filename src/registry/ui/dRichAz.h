#pragma once
// "Richiedente - Persona non Fisica": a body's partita IVA (or codice fiscale), its name
// and the municipality of its seat, edited on the current row of ttRICHIEDENTI.

#include "registry/ui/dRichiedente.h"

namespace platform::ui {
class ComuneBox;
}

class TdlgRichAz : public registry::ui::RichiedenteDialog {
  Q_OBJECT
 public:
  TdlgRichAz(Tdm& dm, platform::Operator& op, QWidget* parent = nullptr);

  QLineEdit* edPIva;
  QLineEdit* edDenominazione;
  platform::ui::ComuneBox* lcbSede;

 protected:
  QStringList problems() const override;
};
