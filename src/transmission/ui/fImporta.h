#pragma once
// "Importazione": the window of the import of a supply file. It lets the operator choose the
// file, shows the header and the log of the check, and runs the import with its gauge and
// "&Annulla". The reading and the import themselves are transmission/Importazione.

#include <QDialog>

#include "transmission/SupplyFile.h"

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class Tdm;
namespace platform {
class Operator;
}

class TfrmImporta : public QDialog {
  Q_OBJECT
 public:
  TfrmImporta(Tdm& dm, platform::Operator& op, QWidget* parent = nullptr);

  // Handlers.
  void FormActivate();
  void iFileNameButtonClick();
  void btnImportClick();
  void CancelBtnClick();
  void FormClose();

  void ResetForm();
  // The check of the file, filling the header fields; true when it is accepted.
  bool CheckFile(const QString& path);

  // The log, one entry per line.
  QStringList logLines() const;
  bool importing() const { return importing_; }

  // The folder the file dialog opens in: the one of the last import of this run, else the
  // operator's documents.
  static QString startFolder();

  QLineEdit* iFileName;
  QAction* iFileNameButton;
  QLineEdit* iDenominazione;
  QLineEdit* iCodFis;
  QLineEdit* iAnno;
  QLineEdit* iProgInvio;
  QLineEdit* iDataInvio;
  QLineEdit* iCodIdFornitura;
  QLineEdit* iCodNumFornitura;
  QTabWidget* pages;
  QPlainTextEdit* memo1;
  QProgressBar* Gauge;
  QPushButton* btnImport;
  QPushButton* CancelBtn;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void log(const QString& line);
  void setFileControlsEnabled(bool on);

  Tdm& dm_;
  platform::Operator& op_;
  transmission::CheckResult check_;
  bool activated_ = false;
  bool importing_ = false;
  bool cancelFlag_ = false;
};
