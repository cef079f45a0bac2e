#pragma once
// "Selezione...": the requesters by name, to choose one for the caller of
// registry::Anagrafe::ShowSeleziona. "Seleziona" or a double-click leaves the chosen ID in Tdm::SelId;
// every other way out leaves SelId at 0. The list reads only the rows it shows.

#include <QDialog>

class QAction;
class QTableView;
class Tdm;

namespace platform {
class Operator;
class PagedQueryModel;
}  // namespace platform

class TdlgSeleziona : public QDialog {
  Q_OBJECT
 public:
  TdlgSeleziona(Tdm& dm, platform::Operator& op, QWidget* parent = nullptr);

  void FormShow();
  void GridSelDblClick();
  void btnAnnullaClick();

  QTableView* GridSel;
  QAction* btnSeleziona;
  QAction* btnAnnulla;
  platform::PagedQueryModel* model() const { return model_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  Tdm& dm_;
  platform::Operator& op_;
  platform::PagedQueryModel* model_;
};
