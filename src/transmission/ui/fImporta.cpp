/*
 * Builds and drives the modal window for importing a supply file: the operator picks a file,
 * CheckFile runs transmission::checkSupplyFile to log the check and fill the read-only header
 * fields, and btnImportClick hands the stored result to transmission::Importazione through an
 * ImportSession of callbacks. The result kept in check_ links the two steps, and Importa is
 * enabled only after a check has been accepted. While importing_ is set, the close button, Esc and
 * the window's close box only raise cancelFlag_, which the import polls through
 * session.cancelRequested while events keep being processed.
 */
#include "transmission/ui/fImporta.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/Datamodule.h"
#include "platform/Operator.h"
#include "transmission/Importazione.h"

namespace {
// The folder of the last file imported in this run.
QString& lastFolder() {
  // Function-local static: it lives for the whole run and is shared by every instance of the
  // window, so a new window starts in the folder used last.
  static QString folder;
  return folder;
}

// Makes one header field: read-only, focusable only by click so Tab skips it, and wide enough for
// chars 'M' glyphs, e.g. 16 for the Codice Fiscale field.
QLineEdit* headerField(QWidget* parent, const char* name, int chars) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::ClickFocus);
  e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('M')) * chars);
  return e;
}
}  // namespace

QString TfrmImporta::startFolder() {
  // Falls back to the documents folder when no file was chosen in this run or the remembered
  // folder has since gone.
  if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir()) return lastFolder();
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

TfrmImporta::TfrmImporta(Tdm& dm, platform::Operator& op, QWidget* parent)
    : QDialog(parent), dm_(dm), op_(op) {
  setObjectName(QStringLiteral("frmImporta"));
  setWindowTitle(QStringLiteral("Importazione"));
  setSizeGripEnabled(true);
  resize(780, 580);

  auto* fileBox = new QGroupBox(QStringLiteral(" File da importare "), this);
  auto* fileLayout = new QHBoxLayout(fileBox);
  iFileName = new QLineEdit(fileBox);
  iFileName->setObjectName(QStringLiteral("iFileName"));
  iFileName->setReadOnly(true);
  // The folder icon is an action inside the line edit rather than a separate button; its triggered
  // signal starts the file choice.
  iFileNameButton =
      iFileName->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
  iFileNameButton->setObjectName(QStringLiteral("iFileNameButton"));
  iFileNameButton->setToolTip(QStringLiteral("Scegli il file da importare"));
  fileLayout->addWidget(iFileName);

  auto* headerBox = new QGroupBox(QStringLiteral(" Dati della fornitura "), this);
  auto* grid = new QGridLayout(headerBox);
  iDenominazione = headerField(headerBox, "iDenominazione", 30);
  iCodFis = headerField(headerBox, "iCodFis", 16);
  iAnno = headerField(headerBox, "iAnno", 4);
  iProgInvio = headerField(headerBox, "iProgInvio", 7);
  iDataInvio = headerField(headerBox, "iDataInvio", 9);
  iCodIdFornitura = headerField(headerBox, "iCodIdFornitura", 5);
  iCodNumFornitura = headerField(headerBox, "iCodNumFornitura", 2);
  // Puts a caption in column col and its field in col+1, with the field as buddy so the caption's
  // mnemonic focuses it; only Denominazione spans, over columns 1 to 5.
  auto place = [&](const char* caption, QLineEdit* edit, int row, int col, int span = 1) {
    auto* label = new QLabel(QString::fromUtf8(caption), headerBox);
    label->setBuddy(edit);
    grid->addWidget(label, row, col);
    grid->addWidget(edit, row, col + 1, 1, span);
  };
  place("Denominazione:", iDenominazione, 0, 0, 5);
  place("Codice Fiscale:", iCodFis, 1, 0);
  place("Anno ", iAnno, 1, 2);
  place("Progressivo", iProgInvio, 1, 4);
  place("Data invio", iDataInvio, 2, 0);
  place("Cod.id. Fornitura", iCodIdFornitura, 2, 2);
  place("Cod.num. Fornitura", iCodNumFornitura, 2, 4);
  // Stretch goes only to the field columns 1, 3 and 5, so the captions keep their natural width.
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(3, 1);
  grid->setColumnStretch(5, 1);

  pages = new QTabWidget(this);
  memo1 = new QPlainTextEdit(pages);
  memo1->setObjectName(QStringLiteral("memo1"));
  memo1->setReadOnly(true);
  memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // With a fixed-pitch font and no wrapping, each log line stays on one row with its characters in
  // columns.
  memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  pages->addTab(memo1, QStringLiteral("Esito importazione"));

  Gauge = new QProgressBar(this);
  Gauge->setObjectName(QStringLiteral("Gauge"));
  Gauge->setRange(0, 100);
  // The buttons keep their place and size whether the gauge shows or not.
  QSizePolicy gaugePolicy = Gauge->sizePolicy();
  gaugePolicy.setRetainSizeWhenHidden(true);
  Gauge->setSizePolicy(gaugePolicy);

  btnImport = new QPushButton(QStringLiteral("&Importa"), this);
  btnImport->setObjectName(QStringLiteral("btnImport"));
  CancelBtn = new QPushButton(QStringLiteral("&Chiudi"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  // Not auto-default, so pressing Enter in the window does not press Importa or Chiudi.
  for (QPushButton* b : {btnImport, CancelBtn}) {
    b->setAutoDefault(false);
    b->setMinimumWidth(110);
  }

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Gauge, 1);
  buttons->addSpacing(12);
  buttons->addWidget(btnImport);
  buttons->addWidget(CancelBtn);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fileBox);
  layout->addWidget(headerBox);
  layout->addWidget(pages, 1);
  layout->addLayout(buttons);

  connect(iFileNameButton, &QAction::triggered, this, &TfrmImporta::iFileNameButtonClick);
  connect(btnImport, &QPushButton::clicked, this, &TfrmImporta::btnImportClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TfrmImporta::CancelBtnClick);
  // Starts with empty fields, the gauge hidden and Importa disabled until a file is accepted.
  ResetForm();
}

void TfrmImporta::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show clears the form; showing it again after a hide keeps what was there.
  if (activated_) return;
  activated_ = true;
  FormActivate();
}

void TfrmImporta::FormActivate() {
  memo1->clear();
  ResetForm();
}

void TfrmImporta::ResetForm() {
  // Drops the previous check, so no header from an earlier file can reach an import.
  check_ = {};
  for (QLineEdit* e :
       {iDenominazione, iCodFis, iAnno, iProgInvio, iDataInvio, iCodIdFornitura, iCodNumFornitura})
    e->clear();
  iFileName->clear();
  Gauge->hide();
  Gauge->setRange(0, 100);
  Gauge->setValue(0);
  btnImport->setEnabled(false);
  CancelBtn->setEnabled(true);
}

void TfrmImporta::log(const QString& line) {
  memo1->appendPlainText(line);
}

QStringList TfrmImporta::logLines() const {
  const QString text = memo1->toPlainText();
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TfrmImporta::setFileControlsEnabled(bool on) {
  iFileName->setEnabled(on);
  iFileNameButton->setEnabled(on);
}

void TfrmImporta::iFileNameButtonClick() {
  // Ignored while an import runs; the file controls are also disabled then.
  if (importing_) return;
  cancelFlag_ = false;
  const QString path = op_.openFileName(QStringLiteral("Apri"), startFolder(),
                                        QStringLiteral("File Import (*.txt);;Tutti (*.*)"));
  // An empty path from the file dialog, a folder or a file that has gone all leave the form as it
  // was.
  if (path.isEmpty() || !QFileInfo(path).isFile()) return;
  lastFolder() = QFileInfo(path).absolutePath();
  memo1->clear();
  btnImport->setEnabled(false);
  // Everything is locked during the check, because CheckFile processes events and a click could
  // otherwise start another check or close the window.
  CancelBtn->setEnabled(false);
  setFileControlsEnabled(false);
  iFileName->setText(QDir::toNativeSeparators(path));
  const bool accepted = CheckFile(path);
  if (accepted) {
    btnImport->setEnabled(true);
    CancelBtn->setEnabled(true);
    setFileControlsEnabled(true);
    // Scrolls the log back to its first line after the check has appended to it.
    memo1->moveCursor(QTextCursor::Start);
    memo1->ensureCursorVisible();
  } else {
    // A refused file clears the name and the header but not the log, so the operator can still
    // read which lines failed.
    ResetForm();
    CancelBtn->setEnabled(true);
    setFileControlsEnabled(true);
    op_.showMessage(QStringLiteral("File non accettato.Controllare le linee"));
  }
}

bool TfrmImporta::CheckFile(const QString& path) {
  Gauge->setValue(0);
  Gauge->show();
  int percent = 0;
  transmission::CheckResult result;
  {
    // The busy cursor lasts only for this block and ends before the gauge hides and the fields are
    // filled.
    platform::BusyCursor busy(op_);
    result = transmission::checkSupplyFile(
        path, dm_.today(), [this](const QString& line) { log(line); },
        [&](qint64 done, qint64 total) {
          // Percentage of done over total, with total at least 1 so an empty file does not divide
          // by zero; e.g. 1500 of 6000 gives 25. The gauge is set only when the whole percent
          // changes, but events are processed on every call so the window keeps repainting.
          const int now = int(done * 100 / qMax<qint64>(1, total));
          if (now != percent) Gauge->setValue(now);
          percent = now;
          op_.processEvents();
        });
  }
  Gauge->hide();
  // A refused check leaves check_ and the header fields untouched; the caller resets the form.
  if (!result.accepted) return false;
  check_ = result;
  const transmission::SupplyHeader& h = result.header;
  iCodIdFornitura->setText(h.codIdFornitura);
  iCodNumFornitura->setText(h.codNumFornitura);
  iCodFis->setText(h.codFis);
  iDenominazione->setText(h.denominazione);
  iAnno->setText(QString::number(h.anno));
  iProgInvio->setText(h.progInvio);
  // An invalid send date shows as an empty field.
  iDataInvio->setText(h.dataInvio.isValid() ? h.dataInvio.toString(QStringLiteral("dd/MM/yyyy")) : QString());
  return true;
}

void TfrmImporta::btnImportClick() {
  if (importing_) return;
  cancelFlag_ = false;
  btnImport->setEnabled(false);
  // The field shows native separators, so they are turned back before the path is used.
  const QString path = QDir::fromNativeSeparators(iFileName->text());
  // The file may have been moved or removed since it was checked; Importa is enabled again so the
  // operator can retry or pick another file.
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    op_.showMessage(QStringLiteral("Il file %1 non esiste più.").arg(iFileName->text()));
    btnImport->setEnabled(true);
    return;
  }
  // From here until Importa returns, Chiudi reads Annulla and every way of closing only requests
  // cancellation.
  importing_ = true;
  CancelBtn->setText(QStringLiteral("&Annulla"));
  setFileControlsEnabled(false);
  Gauge->setValue(0);
  Gauge->show();

  transmission::ImportSession session;
  session.check = check_;
  session.log = [this](const QString& line) { log(line); };
  session.gauge = [this](int percent) { Gauge->setValue(percent); };
  // Polled by the import: processing events here is what lets a click on Annulla, Esc or the close
  // box run and set cancelFlag_ while the import is still on the stack.
  session.cancelRequested = [this] {
    op_.processEvents();
    return cancelFlag_;
  };
  // Runs synchronously; the session's callbacks are the only way the window changes meanwhile.
  transmission::Importazione(dm_).Importa(path, session);
  importing_ = false;
  Gauge->hide();
  CancelBtn->setText(QStringLiteral("&Chiudi"));
  setFileControlsEnabled(true);
  // After a completed import Importa stays enabled with the same check; after a cancelled one it
  // stays disabled.
  btnImport->setEnabled(!session.cancelled);
}

void TfrmImporta::CancelBtnClick() {
  if (importing_) {
    cancelFlag_ = true;
    return;
  }
  // Closing goes through closeEvent, which calls FormClose.
  close();
}

void TfrmImporta::reject() {
  // Esc during an import asks to stop it, as "&Annulla" does.
  if (importing_) {
    cancelFlag_ = true;
    return;
  }
  // Outside an import, Esc rejects the dialog as QDialog normally does.
  QDialog::reject();
}

void TfrmImporta::closeEvent(QCloseEvent* event) {
  if (importing_) {
    cancelFlag_ = true;
    // The close is refused; the window stays until the import has returned.
    event->ignore();
    return;
  }
  FormClose();
  QDialog::closeEvent(event);
}

void TfrmImporta::FormClose() {
  // The normal tables are reopened by the command's frame once the window is gone, so the
  // other windows see what was imported.
  dm_.ttImportazione.close();
}
