#pragma once
// "Impostazioni": the Ente's data (name, address, codice fiscale, contacts, person in
// charge, cadastral code). The only place where they change; saved values take effect in
// memory at once and reach VELARO.INI when the program ends.

#include <QDialog>

#include "data/Config.h"

class QLineEdit;
class QPushButton;
namespace platform {
class Operator;
}

class TdlgImpostazioni : public QDialog {
  Q_OBJECT
 public:
  // ente: the in-memory values of the data module, read on each showing and set on "Salva".
  TdlgImpostazioni(data::EnteConfig& ente, platform::Operator& op, QWidget* parent = nullptr);

  void FormShow();
  void bSalvaConfClick();
  void bAnnullaConfClick();
  // What the fields hold now.
  data::EnteConfig fields() const;

  QLineEdit* edenom;
  QLineEdit* eindirizzo;
  QLineEdit* ecap;
  QLineEdit* ecitta;
  QLineEdit* eprov;
  QLineEdit* ecodfisc;
  QLineEdit* etel;
  QLineEdit* efax;
  QLineEdit* eemail;
  QLineEdit* eresp;
  QLineEdit* eBelf;
  QPushButton* bSalvaConf;
  QPushButton* bAnnullaConf;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  data::EnteConfig& ente_;
  platform::Operator& op_;
};
