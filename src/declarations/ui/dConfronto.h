#pragma once
// "Confronto con l'anno precedente": the differences between a declaration and the latest
// earlier one of its service, sortable and filtered by kind. A double-click opens this
// year's request in the request dialog (last year's one is shown as it was sent); the
// contracts of MANCANTE rows can be copied into this declaration; "Stampa" prints the list
// shown, and the preview saves it as PDF.

#include <QDialog>
#include <functional>
#include <optional>

#include "declarations/Confronto.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class Tdm;
namespace platform {
class Operator;
}

class TdlgConfronto : public QDialog {
  Q_OBJECT
 public:
  enum Colonna { kTipo, kPrecedente, kCorrente, kTitolare, kContratto, kDettaglio, kColonne };

  // apriRichiesta: opens this declaration's request ID_RICHIESTA for editing and returns
  // when it is closed.
  TdlgConfronto(Tdm& dm, platform::Operator& op, int idDenuncia, std::function<void(int)> apriRichiesta,
                QWidget* parent = nullptr);

  // Whether there is an earlier declaration to compare with; when not, the operator has been
  // told and the window need not be shown.
  bool pronto() const { return precedente_.has_value(); }

  // Compares again and shows the differences.
  void aggiorna();
  void bApriClick();
  void bApriPrecedenteClick();
  void bCopiaClick();
  void bStampaClick();
  void bEsportaClick();
  void bApplicaClick();  // stores the factor in the archive and compares again

  const declarations::EsitoConfronto& esito() const { return esito_; }
  // The differences of the rows selected in the list, in the list's order.
  QList<declarations::Differenza> selezionate() const;

  QLabel* intestazione;
  QComboBox* filtro;
  QDoubleSpinBox* fattore;
  QPushButton* bApplica;
  QTableView* lista;
  QLabel* abbinamento;
  QLabel* riepilogo;
  QProgressBar* progresso;
  QPushButton* bApri;
  QPushButton* bApriPrecedente;
  QPushButton* bCopia;
  QPushButton* bStampa;
  QPushButton* bEsporta;
  QPushButton* bChiudi;

 private:
  void apriRiga(const QModelIndex& index);
  void apriCorrente(qint64 id);
  void apriPrecedente(qint64 id);
  void aggiornaPulsanti();
  void aggiornaFiltro();
  QString testoRiepilogo() const;

  Tdm& dm_;
  platform::Operator& op_;
  std::optional<declarations::DenunciaConfronto> corrente_;
  std::optional<declarations::DenunciaConfronto> precedente_;
  std::function<void(int)> apriRichiesta_;
  declarations::EsitoConfronto esito_;
  class Modello;
  Modello* modello_;
  QSortFilterProxyModel* vista_;
};
