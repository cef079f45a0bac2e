#pragma once
// "Dettaglio richiesta": the one place where the operator types a request. It edits the
// current row of ttRICHIESTE (which the caller has put in insert or edit state), checks it
// and posts or cancels it itself. What it shows follows the declaration, the current row
// of ttDENUNCE: layout A for years up to 2010, layout B from 2011; the service decides the
// contract fields.

#include <QDialog>

#include "data/Records.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class Tdm;
namespace platform {
class FieldBinder;
class Operator;
namespace ui {
class DateField;
}
}  // namespace platform

class TdlgRichiesta : public QDialog {
  Q_OBJECT
 public:
  TdlgRichiesta(Tdm& dm, platform::Operator& op, QWidget* parent = nullptr);

  void FormShow();
  void ResetRichiesta();
  bool autosearchRich();
  void findRichiedenteClick();
  bool ValidateRichiesta();
  void bSalvaEsciClick();
  void bSalvaContClick();
  void bAnnullaClick();
  // Enter in `field`; false when the focus stays where it is.
  bool JvEnterAsTab1HandleEnter(QWidget* field);

  // Shows the dialog for the current declaration and request; returns when it closed.
  int exec() override;
  // Esc and the system's close shortcut leave without saving.
  void reject() override;

  // Pages.
  QTabWidget* pagine;
  QStackedWidget* pcRichiesta;  // layout A, layout B
  QStackedWidget* pcConsumi;    // layout A, layout B
  // Toolbar.
  QToolButton* bSalvaEsci;
  QToolButton* bSalvaCont;
  QToolButton* bAnnulla;
  // "Richiedente".
  QLineEdit* edCodFis;
  QToolButton* findRichiedente;
  QComboBox* cbComuneFiscale;
  QComboBox* cbQualifica;
  QLineEdit* lkRichCodfis;
  QLineEdit* lkCognomeUt;
  QLineEdit* lkNomeUt;
  QLineEdit* lkCNascitaUt;
  QLineEdit* lkDNascita;
  QLineEdit* lkSessoUt;
  QLineEdit* lkAzDenom;
  QLineEdit* lkAzComune;
  // "Richiesta", layout A.
  platform::ui::DateField* deAttivazioneA;
  QComboBox* cbTipologiaA;
  QComboBox* cbComuneAmm;
  QComboBox* cbComuneCatA;
  QLineEdit* edIndirizzoA;
  QGroupBox* gbEnergia;
  QLineEdit* edCodUtente;
  QLineEdit* edCodMerceologico;
  QGroupBox* gbIdricoGas;
  QLineEdit* edEstremiA;
  // "Richiesta", layout B.
  QLineEdit* edEstremiB;
  QComboBox* cbTipologiaB;
  QComboBox* cbTipoContratto;
  platform::ui::DateField* deAttivazioneB;
  QComboBox* cbComuneCatB;
  QLineEdit* edIndirizzoB;
  // "Id. catastale".
  QComboBox* cbTipoUnita;
  QLineEdit* edSezione;
  QLineEdit* edFoglio;
  QLineEdit* edParticella;
  QLineEdit* edSubalterno;
  QLineEdit* edEstPart;
  QComboBox* cbTipoPart;
  QComboBox* cbAssenzaCat;
  QLabel* lbNota;
  // "Consumi/Fatturazione".
  QLineEdit* edMesiFatt;
  QLabel* lbConsumo;
  QLineEdit* edKW;
  QLineEdit* edConsumoAnnuo;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* buildRichiedente();
  QWidget* buildRichiestaA();
  QWidget* buildRichiestaB();
  QWidget* buildCatastale();
  QWidget* buildConsumi();
  void showHolder();
  // Brings a page to the front and gives the focus to its first field.
  void showPage(int page);
  void assignKeys();
  bool save();
  // Every refusal the record of the request would meet in the declaration's file.
  QStringList rifiutiDelTracciato(const data::Richiesta& richiesta, const data::Denuncia& denuncia) const;

  Tdm& dm_;
  platform::Operator& op_;
  platform::FieldBinder* contractBinder_ = nullptr;
  bool closing_ = false;
  bool settingPage_ = false;
  bool typed_ = false;
};
