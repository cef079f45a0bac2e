#pragma once
// "Anagrafica Richiedenti": every requester in a read-only list, with new, edit, delete,
// print and exit. New and edited requesters go through the requester dialogs
// (registry::Anagrafe::EditRichiedente); a requester that some request refers to cannot be deleted.

#include <QDialog>

class QAction;
class QTableView;
class Tdm;

namespace platform {
class Operator;
class TableModel;
}  // namespace platform

class TfrmRichPers : public QDialog {
  Q_OBJECT
 public:
  TfrmRichPers(Tdm& dm, platform::Operator& op, QWidget* parent = nullptr);

  void actNuovoExecute();
  void actModificaExecute();
  void actEliminaExecute();
  void actStampaExecute();
  void actUscitaExecute();
  void GridDblClick();
  // Enables the commands by the state of ttRICHIEDENTI.
  void updateActions();

  QAction* actNuovo;
  QAction* actModifica;
  QAction* actElimina;
  QAction* actStampa;
  QAction* actUscita;
  QTableView* Grid;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showCurrent();
  void guarded(void (TfrmRichPers::*command)());

  Tdm& dm_;
  platform::Operator& op_;
  platform::TableModel* model_;
  bool following_ = false;
};
