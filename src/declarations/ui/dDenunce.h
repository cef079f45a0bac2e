#pragma once
// The window in which the operator works on one declaration, the current row of ttDENUNCE:
// its requests (ttRICHIESTE, linked to it), their entry through "Dettaglio richiesta", the
// search, the copy into another declaration, the change of year, the printed lists, the
// transmission file and where it is. Made once and reused for every declaration.

#include <QDialog>
#include <QList>

class QMenu;
class QProgressBar;
class QTableView;
class QToolButton;
class QAction;
class Tdm;
class TdlgRichiesta;
class TdlgSelDenuncia;
namespace platform {
class Operator;
class TableModel;
}  // namespace platform

class TdlgDenunce : public QDialog {
  Q_OBJECT
 public:
  TdlgDenunce(Tdm& dm, platform::Operator& op, QWidget* parent = nullptr);

  void FormShow();
  void bNuovaRichClick();
  void bEditRichClick();
  void bElimRichClick();
  void bCercaClick();
  void bCopiaInClick();
  void AdvGlowButton1Click();  // "Cambia anno"
  void bStampaClick();
  void Elencocondettagli1Click();
  void bCreaFileClick();
  void bVerificaClick();   // "Verifica": the check before sending
  void bConfrontaClick();  // "Confronta con l'anno precedente" (dDenunceConfronto.cpp)
  void bInfoClick();
  void bUscitaClick();

  // Shows the window on the current declaration; returns when it is closed.
  int exec() override;

  // The ID_RICHIESTA keys of the rows selected in the grid, in selection order.
  QList<qint64> selectedRequests() const;

  QToolButton* btn1;        // "Nuova"
  QToolButton* bEditRich;   // "Modifica"
  QToolButton* btn3;        // "Elimina"
  QToolButton* btn4;        // "Cerca"
  QToolButton* bCopiaIn;    // "Copia in"
  QToolButton* btn6;        // "Cambia anno"
  QToolButton* btn7;        // "Stampa"
  QToolButton* btn8;        // "Crea File"
  QToolButton* bVerifica;   // "Verifica"
  QToolButton* bConfronta;  // "Confronta", the command actConfronta
  QAction* actConfronta;    // "Confronta con l'anno precedente"
  QToolButton* btn9;        // "Info sul file"
  QToolButton* btn10;       // "Uscita"
  QMenu* advpmn1;
  QAction* Elenco2;
  QAction* Elencocondettaglio1;
  QTableView* grid1;
  QProgressBar* ProgressBar1;
  TdlgRichiesta* dlgRichiesta;
  TdlgSelDenuncia* dlgSelDenuncia;

 private:
  QString stato() const;
  void showRichiesta();
  void followCurrent();
  // Stands on the request (from the lists of "Verifica" and "Confronta") and opens it as
  // "Modifica" does; tells the operator when it is no longer in the declaration.
  void openRichiesta(int idRichiesta);
  void guarded(void (TdlgDenunce::*handler)());
  // The keys of the toolbar's commands, shown in their tooltips.
  void assignKeys();
  // A change of the requests of a "Creata" declaration: asks first (false: leave it be).
  bool mayChangeRequests();
  // After a command: a "Creata" declaration whose requests were written since
  // `writesBefore` goes back to "Aperta".
  void reopenIfChanged(int writesBefore);

  Tdm& dm_;
  platform::Operator& op_;
  platform::TableModel* model_;
  int requestWrites_ = 0;
};
