#pragma once
// "Impostazioni": the Ente's data (name, address, codice fiscale, contacts, person in
// charge, cadastral code). The only place where they change; saved values take effect in
// memory at once and reach VELARO.INI through the saver, at once too.

#include <QDialog>
#include <functional>

#include "data/Config.h"

class QLabel;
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
  // Called after "Salva" has set the values in memory: writes them to the file.
  void setSaver(std::function<bool()> saver) { saver_ = std::move(saver); }
  // Which archive is open (shown as it is) and the test of its connection: empty when it
  // answers, else the Italian reason.
  void setArchive(const QString& text, std::function<QString()> test);
  // "Prova collegamento": runs the test and tells the operator how it went.
  void bProvaArchivioClick();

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
  QLabel* lArchivio;
  QPushButton* bProvaArchivio;

 protected:
  void showEvent(QShowEvent* event) override;
  // Esc: with fields changed since the dialog was shown, the operator is asked first.
  void reject() override;

 private:
  data::EnteConfig& ente_;
  platform::Operator& op_;
  std::function<bool()> saver_;
  std::function<QString()> archiveTest_;
};
