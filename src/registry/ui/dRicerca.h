#pragma once
// "Ricerca in anagrafica": finds requesters by the beginning of their surname or body name
// and/or of their code; a double-click on a result opens it in its requester dialog. The
// result is the data module's Q1 and stays as found until the next search, "Pulisci" or
// the next showing, also after an edit.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class Tdm;

namespace platform {
class Operator;
class QueryModel;
}  // namespace platform

class TdlgRicerca : public QDialog {
  Q_OBJECT
 public:
  TdlgRicerca(Tdm& dm, platform::Operator& op, QWidget* parent = nullptr);

  void FormShow();
  void Cerca_Anag();
  void btnpulisciClick();
  void dxDBGrid2DblClick();

  QLineEdit* edCognome;
  QLineEdit* edCodFis;
  QPushButton* btncerca;
  QPushButton* btnpulisci;
  QLabel* lbTrovati;
  QTableView* dxDBGrid2;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void guarded(void (TdlgRicerca::*command)());
  Tdm& dm_;
  platform::Operator& op_;
  platform::QueryModel* model_;
};
