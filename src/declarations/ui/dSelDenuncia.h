#pragma once
// "Selezione Denuncia": the declaration into which the selected requests are copied,
// among the other declarations of the same year and service.

#include <QDialog>

class QTableView;
class Tdm;
namespace platform {
class Operator;
class QueryModel;
}  // namespace platform

class TdlgSelDenuncia : public QDialog {
  Q_OBJECT
 public:
  TdlgSelDenuncia(Tdm& dm, platform::Operator& op, QWidget* parent = nullptr);
  ~TdlgSelDenuncia() override;

  // The ID_DENUNCIA chosen, read by the caller after OK.
  int IdDenunciaDest = 0;

  void FormShow();             // fills the list for the current declaration of ttDENUNCE
  void AdvGlowButton1Click();  // "Seleziona"
  void FormClose();
  int exec() override;

  QTableView* GridSel;

 private:
  Tdm& dm_;
  platform::Operator& op_;
  platform::QueryModel* model_;
};
