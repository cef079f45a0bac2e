#pragma once
// The search of the requests of one declaration by the holder's surname and name, or by
// the company's name. Made for one search and destroyed after it.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class Tdm;
namespace platform {
class Operator;
class QueryModel;
}  // namespace platform

class TdlgFindAnag : public QDialog {
  Q_OBJECT
 public:
  TdlgFindAnag(Tdm& dm, platform::Operator& op, QWidget* parent = nullptr);

  int IdDenuncia = 0;
  int IdRichiesta = 0;

  void bResetClick();
  void bCercaClick();
  void bGoClick();
  void updateButtons();
  // The kind switch: true for "Persona fisica".
  void setPersona(bool persona);

  QLabel* lbCogn;
  QLineEdit* edCogn;
  QLabel* lbNome;
  QLineEdit* edNome;
  QPushButton* bCerca;
  QPushButton* bReset;
  QPushButton* bGo;
  QCheckBox* cbPF;
  QCheckBox* cbAZ;
  QTableView* gd1;

 private:
  void attachGrid(bool attach);
  Tdm& dm_;
  platform::Operator& op_;
  platform::QueryModel* model_ = nullptr;
};

namespace declarations {
// Shows the search on the requests of declaration idDenuncia under `caption`; the
// ID_RICHIESTA chosen, 0 when none.
int FindRichiesta(Tdm& dm, platform::Operator& op, int idDenuncia, const QString& caption,
                  QWidget* parent = nullptr);
}  // namespace declarations
