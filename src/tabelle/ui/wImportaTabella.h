#pragma once
// "Importazione da foglio di calcolo": the import of contracts from a CSV file or a
// spreadsheet, step by step — file, sheet and preview, mapping of the columns, service,
// year and declaration, the check of every row, the import with its progress, the summary.

#include <QWizard>

#include "tabelle/Mapping.h"
#include "tabelle/TableImport.h"

class Tdm;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
namespace platform {
class Operator;
}

namespace tabelle::ui {

class TwizImportaTabella : public QWizard {
  Q_OBJECT
 public:
  enum PageId { kFile, kSheet, kMapping, kDenuncia, kCheck, kImport };
  TwizImportaTabella(Tdm& dm, platform::Operator& op, QWidget* parent = nullptr);
  ~TwizImportaTabella() override;

  // What the pages share.
  QString path() const;
  QString sheet() const;
  QChar separator() const;
  QStringList headers() const { return headers_; }
  const QList<Row>& sample() const { return sample_; }
  Mapping mapping() const;
  ImportSettings settings() const;
  // Reads the header and the first rows with the current file, sheet and separator;
  // false (and the operator told) when the file cannot be read.
  bool readSample();
  // The folder of named mappings, in the archive's data folder.
  QString mappingsFolder() const;

  bool validateCurrentPage() override;
  void initializePage(int id) override;
  void reject() override;

  // The last outcome of the check, for tests.
  const ImportOutcome& checkOutcome() const { return check_; }

 private:
  QWizardPage* buildFile();
  QWizardPage* buildSheet();
  QWizardPage* buildMapping();
  QWizardPage* buildDenuncia();
  QWizardPage* buildCheck();
  QWizardPage* buildImport();
  void fillPreview();
  void fillMapping(const Mapping& m);
  void markRequired();
  void fillDenunce();
  // Runs the import (or its trial) with progress on `bar`; the outcome into `out`.
  void run(bool trial, ImportOutcome& out, QProgressBar* bar, QLabel* status);
  void saveRefused();
  void saveMapping();
  void loadMapping(const QString& name);

  Tdm& dm_;
  platform::Operator& op_;
  QStringList headers_;
  QList<Row> sample_;
  int rowsInFile_ = 0;
  bool running_ = false;
  bool cancel_ = false;
  ImportOutcome check_, imported_;

  QLineEdit* edFile = nullptr;
  QComboBox* cbSeparator = nullptr;
  QComboBox* cbFoglio = nullptr;
  QTableWidget* gridPreview = nullptr;
  QTableWidget* gridMapping = nullptr;
  QComboBox* cbMappe = nullptr;
  QLabel* lbMancanti = nullptr;
  QComboBox* cbServizio = nullptr;
  QSpinBox* edAnno = nullptr;
  QComboBox* cbDenuncia = nullptr;
  QRadioButton* rbSalta = nullptr;
  QRadioButton* rbAggiorna = nullptr;
  QTableWidget* gridFindings = nullptr;
  QLabel* lbCheck = nullptr;
  QProgressBar* pbCheck = nullptr;
  QProgressBar* pbImport = nullptr;
  QLabel* lbImport = nullptr;
  QPushButton* btnAnnulla = nullptr;
  QPushButton* btnScarti = nullptr;
};

}  // namespace tabelle::ui
