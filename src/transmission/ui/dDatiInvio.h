#pragma once
// "Opzioni di invio": the type of communication and the intermediary of a transmission
// file from reference year 2011 on. Made anew for each file, so every field starts empty.

#include <QDialog>
#include <functional>
#include <optional>

#include "transmission/DatiInvio.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
namespace platform {
class Operator;
namespace ui {
class DateField;
}
}  // namespace platform

class TdlgDatiInvio : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgDatiInvio(platform::Operator& op, QWidget* parent = nullptr);

  void AdvGlowButton1Click();  // "Ok"
  void tipocomChange();
  // What the fields hold now.
  transmission::SenderForm form() const;
  data::DatiInvio datiInvio() const { return transmission::datiInvioFrom(form()); }

  QComboBox* tipocom;
  QLineEdit* protocollo;
  QCheckBox* cbIntermed;
  QGroupBox* gbIntermed;
  QLineEdit* cf;
  QLineEdit* caf;
  QComboBox* impegno;
  platform::ui::DateField* data_impegno;

 private:
  platform::Operator& op_;
};

namespace transmission {

// The dialog as the writer asks for it (OpzioniScrittura::sender): made anew and shown modally
// over `parent` at each call; its data when closed with "Ok", nothing when cancelled.
std::function<std::optional<data::DatiInvio>()> senderDialog(platform::Operator& op, QWidget* parent);

}  // namespace transmission
