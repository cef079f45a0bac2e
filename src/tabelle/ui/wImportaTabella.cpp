/*
 * A six-page wizard that imports the rows of a CSV, XLSX or ODS table into a declaration. The
 * file's first row gives the column names, and a sample of up to 20 following rows feeds the
 * preview and the mapping examples. Each target field is then mapped to a file column, and the
 * service, year and declaration are chosen. The check page runs importRows as a dry run and lists
 * its findings; the import page runs it for real and then offers the refused rows for saving. Both
 * runs happen on the GUI thread after their page is drawn, processing events so that cancel
 * requests can set cancel_.
 */
#include "tabelle/ui/wImportaTabella.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "data/Datamodule.h"
#include "data/Schema.h"
#include "declarations/Anni.h"
#include "platform/EngineError.h"
#include "platform/Operator.h"
#include "platform/Statement.h"

namespace tabelle::ui {

namespace {
// The number of rows after the header kept in sample_; the mapping examples come only from these.
constexpr int kSampleRows = 20;

// A page whose "Avanti"/"Fine" waits for work running on it.
class Page : public QWizardPage {
 public:
  using QWizardPage::QWizardPage;
  // QWizard enables Avanti or Fine from this. setDone() emits completeChanged, so the buttons
  // follow at once. Pages start complete.
  bool isComplete() const override { return done; }
  void setDone(bool d) {
    done = d;
    emit completeChanged();
  }
  bool done = true;
};

// Grid cells can be selected but not edited.
QTableWidgetItem* item(const QString& text) {
  auto* i = new QTableWidgetItem(text);
  i->setFlags(i->flags() & ~Qt::ItemIsEditable);
  return i;
}

QTableWidget* grid(QWidget* parent, const QStringList& headers, const char* name) {
  auto* g = new QTableWidget(0, int(headers.size()), parent);
  g->setObjectName(QLatin1String(name));
  g->setHorizontalHeaderLabels(headers);
  g->verticalHeader()->setVisible(false);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setTabKeyNavigation(false);  // Tab leaves the grid: the keyboard reaches the buttons
  return g;
}

// Rounds up to whole seconds: 1 ms shows "1 s", and 61500 ms becomes 62 s, shown as "1 min 2 s".
QString duration(qint64 ms) {
  const qint64 s = (ms + 999) / 1000;
  return s < 60 ? QStringLiteral("%1 s").arg(s) : QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
}
}  // namespace

TwizImportaTabella::TwizImportaTabella(Tdm& dm, platform::Operator& op, QWidget* parent)
    : QWizard(parent), dm_(dm), op_(op) {
  setObjectName(QStringLiteral("wizImportaTabella"));
  setWindowTitle(QStringLiteral("Importazione da foglio di calcolo"));
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::NoBackButtonOnLastPage);
  setOption(QWizard::NoCancelButtonOnLastPage);
  setButtonText(QWizard::BackButton, QStringLiteral("< &Indietro"));
  setButtonText(QWizard::NextButton, QStringLiteral("&Avanti >"));
  setButtonText(QWizard::CancelButton, QStringLiteral("Annulla"));
  setButtonText(QWizard::FinishButton, QStringLiteral("&Fine"));
  setButtonText(QWizard::CommitButton, QStringLiteral("&Importa"));
  resize(860, 600);
  setPage(kFile, buildFile());
  setPage(kSheet, buildSheet());
  setPage(kMapping, buildMapping());
  setPage(kDenuncia, buildDenuncia());
  setPage(kCheck, buildCheck());
  setPage(kImport, buildImport());
}

TwizImportaTabella::~TwizImportaTabella() = default;

QString TwizImportaTabella::path() const {
  return edFile->text().trimmed();
}
QString TwizImportaTabella::sheet() const {
  // Sheets are passed by their 1-based position in the list, and only when the list offers more
  // than one; otherwise the result is empty.
  return cbFoglio->count() > 1 ? QString::number(cbFoglio->currentIndex() + 1) : QString();
}
QChar TwizImportaTabella::separator() const {
  const QString s = cbSeparator->currentData().toString();
  // The first entry's empty data gives a null QChar, the choice labelled as recognised from the
  // file.
  return s.isEmpty() ? QChar() : s.front();
}
QString TwizImportaTabella::mappingsFolder() const {
  return QDir(dm_.dataFolder()).filePath(QStringLiteral("Mappature"));
}

QWizardPage* TwizImportaTabella::buildFile() {
  auto* page = new Page(this);
  page->setTitle(QStringLiteral("File da importare"));
  page->setSubTitle(
      QStringLiteral("Un file CSV o di testo (separato da ; , tabulazione o |), Excel (.xlsx) o "
                     "OpenDocument (.ods)."));
  auto* form = new QFormLayout(page);
  auto* row = new QHBoxLayout;
  edFile = new QLineEdit(page);
  edFile->setObjectName(QStringLiteral("edFile"));
  auto* sfoglia = new QPushButton(QStringLiteral("&Sfoglia..."), page);
  sfoglia->setObjectName(QStringLiteral("btnSfoglia"));
  // The dialog opens in the folder of the path typed so far.
  connect(sfoglia, &QPushButton::clicked, this, [this] {
    const QString f =
        op_.openFileName(QStringLiteral("File da importare"), QFileInfo(path()).absolutePath(),
                         QStringLiteral("Tabelle (*.csv *.txt *.tsv *.xlsx *.ods);;Tutti i file (*)"));
    if (!f.isEmpty()) edFile->setText(f);
  });
  row->addWidget(edFile, 1);
  row->addWidget(sfoglia);
  auto* label = new QLabel(QStringLiteral("&File:"), page);
  label->setBuddy(edFile);
  form->addRow(label, row);
  cbSeparator = new QComboBox(page);
  cbSeparator->setObjectName(QStringLiteral("cbSeparator"));
  cbSeparator->addItem(QStringLiteral("Riconosciuto dal file"), QString());
  cbSeparator->addItem(QStringLiteral("Punto e virgola (;)"), QStringLiteral(";"));
  cbSeparator->addItem(QStringLiteral("Virgola (,)"), QStringLiteral(","));
  cbSeparator->addItem(QStringLiteral("Tabulazione"), QStringLiteral("\t"));
  cbSeparator->addItem(QStringLiteral("Barra verticale (|)"), QStringLiteral("|"));
  auto* sepLabel = new QLabel(QStringLiteral("Se&paratore (CSV):"), page);
  sepLabel->setBuddy(cbSeparator);
  form->addRow(sepLabel, cbSeparator);
  return page;
}

QWizardPage* TwizImportaTabella::buildSheet() {
  auto* page = new Page(this);
  page->setTitle(QStringLiteral("Foglio e anteprima"));
  page->setSubTitle(
      QStringLiteral("Le prime righe come saranno lette; la prima riga porta i nomi delle colonne."));
  auto* layout = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  cbFoglio = new QComboBox(page);
  cbFoglio->setObjectName(QStringLiteral("cbFoglio"));
  auto* label = new QLabel(QStringLiteral("F&oglio:"), page);
  label->setBuddy(cbFoglio);
  form->addRow(label, cbFoglio);
  layout->addLayout(form);
  gridPreview = grid(page, {}, "gridPreview");
  layout->addWidget(gridPreview, 1);
  // Choosing another sheet reads its header and sample again and redraws the preview. On failure
  // the message is shown and the grid is left as it was.
  connect(cbFoglio, &QComboBox::activated, this, [this] {
    if (readSample()) fillPreview();
  });
  return page;
}

QWizardPage* TwizImportaTabella::buildMapping() {
  auto* page = new Page(this);
  page->setTitle(QStringLiteral("Corrispondenza delle colonne"));
  page->setSubTitle(
      QStringLiteral("Per ogni campo la colonna del file che lo riempie. In rosso i campi richiesti "
                     "che non hanno una colonna."));
  auto* layout = new QVBoxLayout(page);
  auto* bar = new QHBoxLayout;
  cbMappe = new QComboBox(page);
  cbMappe->setObjectName(QStringLiteral("cbMappe"));
  auto* mappeLabel = new QLabel(QStringLiteral("&Mappature salvate:"), page);
  mappeLabel->setBuddy(cbMappe);
  auto* salva = new QPushButton(QStringLiteral("Sal&va mappatura..."), page);
  salva->setObjectName(QStringLiteral("btnSalvaMappa"));
  bar->addWidget(mappeLabel);
  bar->addWidget(cbMappe, 1);
  bar->addWidget(salva);
  layout->addLayout(bar);
  connect(cbMappe, &QComboBox::activated, this, [this](int i) {
    if (i > 0) loadMapping(cbMappe->itemText(i));
  });
  connect(salva, &QPushButton::clicked, this, &TwizImportaTabella::saveMapping);
  gridMapping =
      grid(page, {QStringLiteral("Campo"), QStringLiteral("Colonna del file"), QStringLiteral("Esempi")},
           "gridMapping");
  // There is one row per target field. Its chooser lists "(nessuna)" at index 0 and file column c
  // at index c + 1.
  gridMapping->setRowCount(int(targets().size()));
  for (int r = 0; r < targets().size(); ++r) {
    const Target& t = targets()[r];
    gridMapping->setItem(r, 0, item(QStringLiteral("%1 (%2)").arg(t.header, t.field)));
    auto* combo = new QComboBox(gridMapping);
    connect(combo, &QComboBox::currentIndexChanged, this, [this, r] {
      QStringList examples;
      // Shows up to three non-empty sample values of the chosen column. Sample rows shorter than
      // that column are passed over.
      const int c = static_cast<QComboBox*>(gridMapping->cellWidget(r, 1))->currentIndex() - 1;
      for (int k = 0; c >= 0 && k < sample_.size() && examples.size() < 3; ++k)
        if (c < sample_[k].size() && !sample_[k][c].isEmpty()) examples << sample_[k][c].text;
      gridMapping->setItem(r, 2, item(examples.join(QStringLiteral(" | "))));
      markRequired();
    });
    gridMapping->setCellWidget(r, 1, combo);
  }
  gridMapping->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  gridMapping->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  gridMapping->horizontalHeader()->setStretchLastSection(true);
  gridMapping->setTabKeyNavigation(true);  // Tab goes from one column chooser to the next
  layout->addWidget(gridMapping, 1);
  lbMancanti = new QLabel(page);
  lbMancanti->setObjectName(QStringLiteral("lbMancanti"));
  lbMancanti->setWordWrap(true);
  layout->addWidget(lbMancanti);
  return page;
}

QWizardPage* TwizImportaTabella::buildDenuncia() {
  auto* page = new Page(this);
  page->setTitle(QStringLiteral("Servizio, anno e denuncia"));
  page->setSubTitle(
      QStringLiteral("Le richieste vanno in una denuncia aperta del servizio e dell'anno, o in una "
                     "nuova."));
  auto* form = new QFormLayout(page);
  cbServizio = new QComboBox(page);
  cbServizio->setObjectName(QStringLiteral("cbServizio"));
  for (const QString& s : data::kServiceCodes) cbServizio->addItem(data::serviceName(s), s);
  edAnno = new QSpinBox(page);
  edAnno->setObjectName(QStringLiteral("edAnno"));
  edAnno->setRange(declarations::kPrimoAnno, declarations::ultimoAnno(dm_.today()));
  edAnno->setValue(edAnno->maximum());
  cbDenuncia = new QComboBox(page);
  cbDenuncia->setObjectName(QStringLiteral("cbDenuncia"));
  rbSalta = new QRadioButton(QStringLiteral("&Saltarla"), page);
  rbSalta->setObjectName(QStringLiteral("rbSalta"));
  rbAggiorna = new QRadioButton(QStringLiteral("A&ggiornarla con i dati del file"), page);
  rbAggiorna->setObjectName(QStringLiteral("rbAggiorna"));
  rbSalta->setChecked(true);
  auto addRow = [&](const QString& text, QWidget* w) {
    auto* l = new QLabel(text, page);
    l->setBuddy(w);
    form->addRow(l, w);
  };
  addRow(QStringLiteral("Se&rvizio:"), cbServizio);
  addRow(QStringLiteral("A&nno di riferimento:"), edAnno);
  addRow(QStringLiteral("&Denuncia:"), cbDenuncia);
  form->addRow(
      new QLabel(QStringLiteral("Una richiesta già presente nella denuncia (stesso titolare, stesso codice "
                                "utenza o estremi del contratto):"),
                 page));
  form->addRow(QString(), rbSalta);
  form->addRow(QString(), rbAggiorna);
  // Changing the service or the year refills the declaration list, which also refreshes the
  // required-field marks.
  connect(cbServizio, &QComboBox::currentIndexChanged, this, &TwizImportaTabella::fillDenunce);
  connect(edAnno, &QSpinBox::valueChanged, this, &TwizImportaTabella::fillDenunce);
  return page;
}

QWizardPage* TwizImportaTabella::buildCheck() {
  auto* page = new Page(this);
  page->setTitle(QStringLiteral("Controllo delle righe"));
  page->setSubTitle(
      QStringLiteral("Ogni riga letta e controllata come nella finestra della richiesta e nella "
                     "verifica prima dell'invio. Nulla è ancora scritto nell'archivio."));
  // As a commit page, its Avanti button reads "Importa", and once it is passed the wizard offers
  // no way back.
  page->setCommitPage(true);
  auto* layout = new QVBoxLayout(page);
  pbCheck = new QProgressBar(page);
  pbCheck->setObjectName(QStringLiteral("pbCheck"));
  layout->addWidget(pbCheck);
  gridFindings = grid(page,
                      {QStringLiteral("Riga"), QStringLiteral("Colonna"), QStringLiteral("Valore"),
                       QStringLiteral("Motivo"), QStringLiteral("Esito")},
                      "gridFindings");
  gridFindings->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  layout->addWidget(gridFindings, 1);
  lbCheck = new QLabel(page);
  lbCheck->setObjectName(QStringLiteral("lbCheck"));
  lbCheck->setWordWrap(true);
  layout->addWidget(lbCheck);
  return page;
}

QWizardPage* TwizImportaTabella::buildImport() {
  auto* page = new Page(this);
  page->setTitle(QStringLiteral("Importazione"));
  auto* layout = new QVBoxLayout(page);
  pbImport = new QProgressBar(page);
  pbImport->setObjectName(QStringLiteral("pbImport"));
  layout->addWidget(pbImport);
  lbImport = new QLabel(page);
  lbImport->setObjectName(QStringLiteral("lbImport"));
  lbImport->setWordWrap(true);
  layout->addWidget(lbImport);
  auto* buttons = new QHBoxLayout;
  btnAnnulla = new QPushButton(QStringLiteral("&Annulla importazione"), page);
  btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
  btnScarti = new QPushButton(QStringLiteral("Salva le righe &scartate..."), page);
  btnScarti->setObjectName(QStringLiteral("btnScarti"));
  btnScarti->setEnabled(false);
  buttons->addWidget(btnAnnulla);
  buttons->addStretch(1);
  buttons->addWidget(btnScarti);
  layout->addLayout(buttons);
  layout->addStretch(1);
  // Only sets the flag. run() reads it through cancelRequested, and its processEvents() calls are
  // what let this click arrive.
  connect(btnAnnulla, &QPushButton::clicked, this, [this] { cancel_ = true; });
  connect(btnScarti, &QPushButton::clicked, this, &TwizImportaTabella::saveRefused);
  return page;
}

// The first row becomes headers_, and up to kSampleRows following rows become sample_. A reader
// error replaces the error from opening, and a file with no first row is an error too. On failure
// the message is shown and false keeps the wizard where it is.
bool TwizImportaTabella::readSample() {
  QString error;
  ReadOptions options{sheet(), separator()};
  auto reader = openTable(path(), options, &error);
  headers_.clear();
  sample_.clear();
  Row row;
  int number = 0;
  if (reader && reader->next(row, number)) {
    headers_ = headerTexts(row);
    while (sample_.size() < kSampleRows && reader->next(row, number)) sample_.append(row);
  }
  if (reader && !reader->error().isEmpty()) error = reader->error();
  if (reader && headers_.isEmpty() && error.isEmpty()) error = QStringLiteral("Il file non contiene righe.");
  if (!error.isEmpty()) {
    op_.showMessage(error);
    return false;
  }
  return true;
}

void TwizImportaTabella::fillPreview() {
  // The width is the longest of the header and the sample rows, so columns past the header get a
  // label with an empty name.
  int columns = int(headers_.size());
  for (const Row& r : sample_) columns = qMax(columns, int(r.size()));
  gridPreview->clear();
  gridPreview->setColumnCount(columns);
  gridPreview->setRowCount(int(sample_.size()));
  QStringList labels;
  for (int c = 0; c < columns; ++c)
    labels << QStringLiteral("%1: %2").arg(columnLetters(c), headers_.value(c));
  gridPreview->setHorizontalHeaderLabels(labels);
  for (int r = 0; r < sample_.size(); ++r)
    for (int c = 0; c < sample_[r].size(); ++c) gridPreview->setItem(r, c, item(sample_[r][c].text));
  gridPreview->resizeColumnsToContents();
}

void TwizImportaTabella::fillMapping(const Mapping& m) {
  for (int r = 0; r < targets().size(); ++r) {
    auto* combo = static_cast<QComboBox*>(gridMapping->cellWidget(r, 1));
    // Signals are blocked while the chooser is rebuilt, so clear() and addItem() do not run the
    // example handler on a half-built list.
    QSignalBlocker quiet(combo);
    combo->clear();
    combo->addItem(QStringLiteral("(nessuna)"));
    for (int c = 0; c < headers_.size(); ++c)
      combo->addItem(QStringLiteral("%1: %2").arg(columnLetters(c), headers_[c]));
    // A field missing from m gets -1 + 1 = 0, "(nessuna)". A field mapped to column 2 selects
    // index 3.
    combo->setCurrentIndex(m.value(targets()[r].field, -1) + 1);
  }
  // With signals back on, each chooser's handler is run once by hand to fill its examples. The
  // handler reads currentIndex() itself, so the 0 passed is ignored.
  for (int r = 0; r < targets().size(); ++r)
    emit static_cast<QComboBox*>(gridMapping->cellWidget(r, 1))->currentIndexChanged(0);
  markRequired();
}

// Maps each field name to its 0-based file column. Fields with "(nessuna)" chosen are left out.
Mapping TwizImportaTabella::mapping() const {
  Mapping m;
  for (int r = 0; r < targets().size(); ++r) {
    const int c = static_cast<QComboBox*>(gridMapping->cellWidget(r, 1))->currentIndex() - 1;
    if (c >= 0) m.insert(targets()[r].field, c);
  }
  return m;
}

void TwizImportaTabella::markRequired() {
  // The service is chosen on the next page: red is what every service requires, and the
  // contract's reference (the utility code or the contract's details) while neither has a
  // column.
  const Mapping m = mapping();
  QStringList required;
  // Takes the fields required for both GAS and EE in the year shown. Until the declaration page is
  // used, edAnno holds its maximum, the last year.
  for (const QString& f : requiredFields(data::kGAS, edAnno->value()))
    if (requiredFields(data::kEE, edAnno->value()).contains(f)) required << f;
  // When neither COD_UTENTE nor ESTREMI_CONTRATTO is mapped, both are flagged; mapping either one
  // clears both.
  if (!m.contains(QStringLiteral("COD_UTENTE")) && !m.contains(QStringLiteral("ESTREMI_CONTRATTO")))
    required << QStringLiteral("COD_UTENTE") << QStringLiteral("ESTREMI_CONTRATTO");
  QStringList missing;
  for (int r = 0; r < targets().size(); ++r) {
    const Target& t = targets()[r];
    const bool red = required.contains(t.field) && !m.contains(t.field);
    if (red) missing << t.header;
    if (QTableWidgetItem* i = gridMapping->item(r, 0)) i->setForeground(red ? QBrush(Qt::red) : QBrush());
  }
  lbMancanti->setText(missing.isEmpty()
                          ? QString()
                          : QStringLiteral("Campi richiesti senza colonna: %1. Le righe senza questi "
                                           "dati saranno scartate.")
                                .arg(missing.join(QStringLiteral(", "))));
}

// Lists only the open declarations (STATO 'A') of the chosen service and year, in PROGRESSIVO
// order, each with its ID as item data. The last entry carries 0, which settings() reads as a new
// declaration.
void TwizImportaTabella::fillDenunce() {
  cbDenuncia->clear();
  platform::Statement st = dm_.Database1.prepare(QStringLiteral(
      "SELECT ID_DENUNCIA, DESCRIZIONE FROM DENUNCE WHERE TIPO = ?1 AND ANNO = ?2 AND STATO = 'A' "
      "ORDER BY PROGRESSIVO"));
  st.bindText(1, cbServizio->currentData().toString());
  st.bindInt(2, edAnno->value());
  while (st.step()) cbDenuncia->addItem(st.columnText(1), int(st.columnInt(0)));
  cbDenuncia->addItem(QStringLiteral("Nuova denuncia"), 0);
  // The year may have changed, and the required fields depend on it.
  markRequired();
}

ImportSettings TwizImportaTabella::settings() const {
  ImportSettings s;
  s.servizio = cbServizio->currentData().toString();
  s.anno = edAnno->value();
  s.idDenuncia = cbDenuncia->currentData().toInt();
  s.newDenuncia = s.idDenuncia == 0;
  s.duplicates = rbAggiorna->isChecked() ? Duplicates::Update : Duplicates::Skip;
  return s;
}

void TwizImportaTabella::initializePage(int id) {
  QWizard::initializePage(id);
  switch (id) {
    case kSheet: {
      QString error;
      cbFoglio->clear();
      // This page is entered after validateCurrentPage has read the sample, so the preview shows
      // that sample at once. An unnamed sheet is listed under the file's name, and a single sheet
      // cannot be changed.
      const QStringList names = sheetNames(path(), &error);
      for (int i = 0; i < names.size(); ++i)
        cbFoglio->addItem(names[i].isEmpty() ? QFileInfo(path()).fileName() : names[i]);
      cbFoglio->setEnabled(names.size() > 1);
      fillPreview();
      break;
    }
    case kMapping: {
      cbMappe->clear();
      cbMappe->addItem(QStringLiteral("(proposta dai nomi delle colonne)"));
      for (const QFileInfo& f :
           QDir(mappingsFolder()).entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        cbMappe->addItem(f.completeBaseName());
      // Entering the page always replaces the mapping with the one guessed from the column names,
      // discarding earlier choices.
      fillMapping(guessMapping(headers_));
      break;
    }
    case kDenuncia:
      fillDenunce();
      break;
    case kCheck:
      gridFindings->setRowCount(0);
      lbCheck->clear();
      // The page stays incomplete while the check runs. A zero-delay timer starts the run, so the
      // page is drawn first.
      static_cast<Page*>(page(kCheck))->setDone(false);
      QTimer::singleShot(0, this, [this] {
        run(true, check_, pbCheck, lbCheck);
        // At most 10000 findings are put in the grid.
        const int shown = int(qMin<qsizetype>(check_.findings.size(), 10000));
        gridFindings->setRowCount(shown);
        for (int i = 0; i < shown; ++i) {
          const Finding& f = check_.findings[i];
          gridFindings->setItem(i, 0, item(QString::number(f.row)));
          gridFindings->setItem(i, 1, item(f.column));
          gridFindings->setItem(i, 2, item(f.value));
          gridFindings->setItem(i, 3, item(f.reason));
          gridFindings->setItem(i, 4,
                                item(f.refused ? QStringLiteral("Scartata") : QStringLiteral("Avviso")));
        }
        gridFindings->resizeColumnsToContents();
        // After an error the page is left incomplete, so Importa stays disabled.
        if (!check_.error.isEmpty()) {
          lbCheck->setText(check_.error);
          return;
        }
        // In the dry run, duplicates that would be skipped and those that would be updated both
        // count as already present. A cancelled check also leaves the page incomplete.
        lbCheck->setText(check_.cancelled
                             ? QStringLiteral("Controllo interrotto.")
                             : QStringLiteral("Righe lette: %1; da importare: %2; già presenti: %3; "
                                              "scartate: %4. Premere \"Importa\" per scriverle "
                                              "nell'archivio.")
                                   .arg(check_.rows)
                                   .arg(check_.importate)
                                   .arg(check_.saltate + check_.aggiornate)
                                   .arg(check_.scartate));
        static_cast<Page*>(page(kCheck))->setDone(!check_.cancelled);
      });
      break;
    case kImport:
      // The page is completed whatever the outcome, so Fine can close the wizard. The button for
      // refused rows is enabled only when some rows were refused.
      static_cast<Page*>(page(kImport))->setDone(false);
      btnAnnulla->setEnabled(true);
      QTimer::singleShot(0, this, [this] {
        run(false, imported_, pbImport, lbImport);
        btnAnnulla->setEnabled(false);
        const ImportOutcome& r = imported_;
        if (!r.error.isEmpty() || r.cancelled) {
          lbImport->setText(r.cancelled
                                ? QStringLiteral("Importazione annullata: l'archivio è rimasto com'era.")
                                : QStringLiteral("Importazione annullata: %1").arg(r.error));
        } else {
          lbImport->setText(
              QStringLiteral("Importazione terminata.\n\nRichieste aggiunte: %1\nRichieste aggiornate: "
                             "%2\nRichieste già presenti lasciate com'erano: %3\nRichiedenti nuovi: "
                             "%4\nRichiedenti già in anagrafica: %5\nRighe scartate: %6")
                  .arg(r.importate)
                  .arg(r.aggiornate)
                  .arg(r.saltate)
                  .arg(r.richiedentiNuovi)
                  .arg(r.richiedentiRiusati)
                  .arg(r.scartate));
        }
        btnScarti->setEnabled(!r.refused.isEmpty());
        static_cast<Page*>(page(kImport))->setDone(true);
      });
      break;
    default:
      break;
  }
}

bool TwizImportaTabella::validateCurrentPage() {
  switch (currentId()) {
    case kFile:
      // Clearing the sheet list makes sheet() empty for this first reading of the sample.
      if (path().isEmpty() || !QFileInfo(path()).isFile()) {
        op_.showMessage(QStringLiteral("Scegliere un file da importare."));
        return false;
      }
      cbFoglio->clear();
      return readSample();
    case kMapping:
      // The holder's fiscal code is the only column the wizard insists on. Other missing fields
      // only lead to refused rows, as the mapping page tells.
      if (!mapping().contains(QStringLiteral("PERS_CF"))) {
        op_.showMessage(QStringLiteral("Indicare la colonna del codice fiscale del titolare."));
        return false;
      }
      return true;
    default:
      return QWizard::validateCurrentPage();
  }
}

// Opens the file again, reads past the header row and hands the reader to importRows, with trial
// selecting the dry run. cancel_ is reset at the start, and running_ makes reject() cancel the run
// instead of closing. The real import uses check_.rows as the bar's total. The dry run has no
// total, and its 0..0 range shows a busy bar.
void TwizImportaTabella::run(bool trial, ImportOutcome& out, QProgressBar* bar, QLabel* status) {
  running_ = true;
  cancel_ = false;
  button(QWizard::BackButton)->setEnabled(false);
  QString error;
  auto reader = openTable(path(), ReadOptions{sheet(), separator()}, &error);
  Row header;
  int number = 0;
  // A file without a header row gives an outcome that holds only the error.
  if (!reader || !reader->next(header, number)) {
    out = ImportOutcome();
    out.error = error.isEmpty() ? QStringLiteral("Il file non contiene righe.") : error;
    running_ = false;
    return;
  }
  ImportSettings s = settings();
  s.dryRun = trial;
  s.checkBeforeSending = trial;  // its warnings were listed by the check pass
  const int total = trial ? 0 : check_.rows;
  bar->setRange(0, total > 0 ? total : 0);
  QElapsedTimer clock, shown;
  clock.start();
  shown.start();
  ImportEvents events;
  // Updates at most every 50 ms. The time left is elapsed × rows left ÷ rows done: 500 of 2000
  // rows in 2000 ms gives 2000 × 1500 / 500 = 6000 ms, shown as "6 s". processEvents() keeps the
  // window live and lets Annulla reach cancel_.
  events.progress = [&](int rows) {
    if (shown.elapsed() < 50) return;
    shown.restart();
    if (total > 0) {
      bar->setValue(qMin(rows, total));
      const qint64 left = rows > 0 ? clock.elapsed() * (total - rows) / rows : 0;
      status->setText(
          QStringLiteral("Righe: %1 di %2 - tempo residuo: %3").arg(rows).arg(total).arg(duration(left)));
    } else {
      status->setText(QStringLiteral("Righe lette: %1").arg(rows));
    }
    op_.processEvents();
  };
  events.cancelRequested = [this] { return cancel_; };
  platform::BusyCursor busy(op_);
  out = importRows(dm_, *reader, headerTexts(header), mapping(), s, events);
  // A full 0..1 bar marks the end of the run, for the dry run's busy bar as well.
  bar->setRange(0, 1);
  bar->setValue(1);
  running_ = false;
}

void TwizImportaTabella::reject() {
  // While rows are read, "Annulla" stops the work; the window stays to say how it ended.
  if (running_) {
    cancel_ = true;
    return;
  }
  QWizard::reject();
}

// Proposes <name>_scartate.xlsx beside the source file. The last import's refused rows are written
// under the header names read with the sample.
void TwizImportaTabella::saveRefused() {
  const QString f =
      op_.saveFileName(QStringLiteral("Righe scartate"),
                       QFileInfo(path()).absoluteDir().filePath(QFileInfo(path()).completeBaseName() +
                                                                QStringLiteral("_scartate.xlsx")),
                       QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"));
  if (f.isEmpty()) return;
  QString error;
  if (!writeRefused(f, headers_, imported_.refused, &error))
    op_.showMessage(error);
  else
    op_.showMessage(QStringLiteral("Righe scartate salvate in %1").arg(f));
}

// The name offered is the selected saved mapping, so saving again overwrites it.
void TwizImportaTabella::saveMapping() {
  const std::optional<QString> name =
      op_.input(QStringLiteral("Salva mappatura"), QStringLiteral("Nome della mappatura:"),
                cbMappe->currentIndex() > 0 ? cbMappe->currentText() : QString());
  if (!name || name->trimmed().isEmpty()) return;
  QString safe = name->trimmed();
  // Characters that file names may not hold become '_': "Gas/Luce" is saved as Gas_Luce.json.
  safe.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
  QDir().mkpath(mappingsFolder());
  // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
  // write leaves an existing mapping as it was.
  QSaveFile file(QDir(mappingsFolder()).filePath(safe + QStringLiteral(".json")));
  if (!file.open(QIODevice::WriteOnly) || file.write(mappingToJson(mapping(), headers_)) < 0 ||
      !file.commit()) {
    op_.showMessage(QStringLiteral("Impossibile salvare la mappatura: %1").arg(file.errorString()));
    return;
  }
  // A new name is added to the list, and then the saved name is selected.
  if (cbMappe->findText(safe) < 0) cbMappe->addItem(safe);
  cbMappe->setCurrentIndex(cbMappe->findText(safe));
}

void TwizImportaTabella::loadMapping(const QString& name) {
  QFile file(QDir(mappingsFolder()).filePath(name + QStringLiteral(".json")));
  if (!file.open(QIODevice::ReadOnly)) {
    op_.showMessage(QStringLiteral("Impossibile leggere la mappatura %1: %2").arg(name, file.errorString()));
    return;
  }
  QString error;
  // The saved mapping is checked against this file's column names. When it does not fit, the
  // message is shown and the current choices stay.
  const Mapping m = mappingFromJson(file.readAll(), headers_, &error);
  if (!error.isEmpty()) {
    op_.showMessage(QStringLiteral("La mappatura %1 non si adatta a questo file: %2").arg(name, error));
    return;
  }
  fillMapping(m);
}

}  // namespace tabelle::ui
