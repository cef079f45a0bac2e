#pragma once
// "Tipo di richiesta": asked when a requester without a kind is opened. Each of its two
// buttons writes the kind into the current row of ttRICHIEDENTI and closes with OK. It has
// no title-bar button; dismissed with the system's shortcut (Esc, Alt+F4) it writes
// nothing, and the caller then settles the record.

#include <QDialog>

class QPushButton;
class Tdm;

class TdlgSelTipoRich : public QDialog {
  Q_OBJECT
 public:
  explicit TdlgSelTipoRich(Tdm& dm, QWidget* parent = nullptr);

  void btnPersonaFisicaClick();
  void btnPersonaNonFisicaClick();

  QPushButton* btnPersonaFisica;
  QPushButton* btnPersonaNonFisica;

 private:
  void choose(const char* tipo);
  Tdm& dm_;
};
