#pragma once
// "Verifica prima dell'invio": the findings of the check before sending over one
// declaration, sortable, with the summary; a double-click opens the request in the request
// dialog and the list is checked again when it closes; "Stampa" prints the list.

#include <QDialog>
#include <functional>

#include "verifica/VerificaInvio.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class Tdm;
namespace platform {
class Operator;
}

class TdlgVerifica : public QDialog {
  Q_OBJECT
 public:
  // apriRichiesta: opens the request ID_RICHIESTA for editing and returns when it is closed.
  TdlgVerifica(Tdm& dm, platform::Operator& op, int idDenuncia, std::function<void(int)> apriRichiesta,
               QWidget* parent = nullptr);

  // Runs the check again and shows its findings.
  void aggiorna();
  void bStampaClick();

  const verifica::EsitoVerifica& esito() const { return esito_; }

  QTreeWidget* lista;
  QLabel* riepilogo;
  QPushButton* bStampa;
  QPushButton* bChiudi;

 private:
  void apri(int idRichiesta);

  Tdm& dm_;
  platform::Operator& op_;
  int idDenuncia_;
  std::function<void(int)> apriRichiesta_;
  verifica::EsitoVerifica esito_;
};
