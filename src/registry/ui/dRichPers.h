#pragma once
// "Richiedente - Persona Fisica": a person's surname, name, birth place and date, sex and
// codice fiscale, edited on the current row of ttRICHIEDENTI. The button at the right end
// of "Cod.Fis.:" fills in the code computed from the data typed.

#include "registry/ui/dRichiedente.h"

class QComboBox;

namespace platform::ui {
class ComuneBox;
class DateField;
}  // namespace platform::ui

class TdlgRichPers : public registry::ui::RichiedenteDialog {
  Q_OBJECT
 public:
  TdlgRichPers(Tdm& dm, platform::Operator& op, QWidget* parent = nullptr);

  void btnCodFisClick();

  QLineEdit* edCognome;
  QLineEdit* edNome;
  platform::ui::ComuneBox* lcbNatoA;
  platform::ui::DateField* edDataNascita;
  QComboBox* cbSesso;
  QLineEdit* edCodFis;
  QAction* btnCodFis;

 protected:
  QStringList problems() const override;
};
