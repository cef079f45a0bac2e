/*
 * Builds the two-page backup and restore dialog and runs the work from it. The constructor builds
 * both pages; FormShow, run on each show, picks the page by Mode, clears the logs and proposes a
 * backup name from BackupFolder, BaseName, Extension and the two checkboxes. The Save and Restore
 * buttons fill a BackupJob or RestoreJob from the fields, and the maintenance functions (local, or
 * server when Server is set) report back through WorkEvents callbacks that append to the page's
 * log and move its bar. While a job runs, the Working guard disables the page and the shared
 * working_ flag stops the dialog from closing.
 */
#include "maintenance/ui/BckRstBox.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "maintenance/Backup.h"
#include "maintenance/BackupName.h"
#include "maintenance/Migrate.h"
#include "maintenance/Restore.h"
#include "platform/Operator.h"

namespace {
// Bars count percent from 0 to 100 and stay hidden until a job shows them.
QProgressBar* makeBar(QWidget* parent, const char* name) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(QLatin1String(name));
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setVisible(false);
  return bar;
}

QPlainTextEdit* makeLog(QWidget* parent, const char* name) {
  auto* log = new QPlainTextEdit(parent);
  log->setObjectName(QLatin1String(name));
  log->setReadOnly(true);
  return log;
}

// The page of the work is disabled for as long as it runs, and everything comes back
// also when it fails. The log and the bar stay lit, so that they can be read.
class Working {
 public:
  // Only direct children that are enabled now are recorded, so a field disabled before the work
  // (such as an unused password box) stays disabled afterwards.
  Working(QWidget* page, QPlainTextEdit* log, QProgressBar* bar, bool& flag) : bar_(bar), flag_(flag) {
    flag_ = true;
    bar_->setValue(0);
    bar_->setVisible(true);
    for (QWidget* w : page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (w != log && w != bar && w->isEnabled()) {
        w->setEnabled(false);
        disabled_ << w;
      }
  }
  // Runs on every return from the job, including early ones, so the page always comes back usable
  // and the flag is cleared.
  ~Working() {
    for (QWidget* w : disabled_)
      if (w) w->setEnabled(true);
    bar_->setValue(0);
    bar_->setVisible(false);
    flag_ = false;
  }

 private:
  QProgressBar* bar_;
  bool& flag_;
  // QPointer lets the destructor skip a widget that was destroyed during the work.
  QList<QPointer<QWidget>> disabled_;
};
// "Backup files (*.%s)|*.%s" in the form of Qt's file dialogs.
QString backupFilter(const QString& extension) {
  return QStringLiteral("Backup files (*.%1)").arg(extension);
}
}  // namespace

TdlgBckRstBox::TdlgBckRstBox(platform::Operator& op, const QDate& today, QWidget* parent)
    : QDialog(parent), op_(op), today_(today) {
  setObjectName(QStringLiteral("dlgBckRstBox"));
  setWindowTitle(QStringLiteral("Utilità"));
  Pager1 = new QStackedWidget(this);
  Pager1->setObjectName(QStringLiteral("Pager1"));
  // The backup page must be added first and the restore page second: FormShow picks page 1 for
  // Mode 1.
  Pager1->addWidget(buildBackupPage());
  Pager1->addWidget(buildRestorePage());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Pager1);
  resize(720, 420);
}

QWidget* TdlgBckRstBox::buildBackupPage() {
  tsBackup = new QWidget(this);
  tsBackup->setObjectName(QStringLiteral("tsBackup"));
  auto* grid = new QGridLayout(tsBackup);
  grid->addWidget(new QLabel(QStringLiteral("Nome del file che conterrà i dati salvati:"), tsBackup), 0, 0, 1,
                  3);
  txtToFile = new QLineEdit(tsBackup);
  txtToFile->setObjectName(QStringLiteral("txtToFile"));
  bSfoglia = new QPushButton(QStringLiteral("Sfoglia..."), tsBackup);
  bSfoglia->setObjectName(QStringLiteral("bSfoglia"));
  bsalva = new QPushButton(QStringLiteral("Salva"), tsBackup);
  bsalva->setObjectName(QStringLiteral("bsalva"));
  grid->addWidget(txtToFile, 1, 0);
  grid->addWidget(bSfoglia, 1, 1);
  grid->addWidget(bsalva, 1, 2);

  ceFloppy = new QCheckBox(QStringLiteral("Salva su floppy"), tsBackup);
  ceFloppy->setObjectName(QStringLiteral("ceFloppy"));
  // Only where drive letters exist is there a drive A: to save on.
  ceFloppy->setEnabled(maintenance::kDriveLetters);
  ceIncludiData =
      new QCheckBox(QStringLiteral("Includi informazioni della data nel nome del file"), tsBackup);
  ceIncludiData->setObjectName(QStringLiteral("ceIncludiData"));
  grid->addWidget(ceFloppy, 2, 0, 1, 3);
  grid->addWidget(ceIncludiData, 3, 0, 1, 3);

  ceProteggi = new QCheckBox(QStringLiteral("Proteggi con password"), tsBackup);
  ceProteggi->setObjectName(QStringLiteral("ceProteggi"));
  txtPassword = new QLineEdit(tsBackup);
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  txtPassword2 = new QLineEdit(tsBackup);
  txtPassword2->setObjectName(QStringLiteral("txtPassword2"));
  auto* passwords = new QFormLayout;
  passwords->setContentsMargins(24, 0, 0, 0);
  // Both password fields stay disabled until "Proteggi con password" is checked.
  for (QLineEdit* e : {txtPassword, txtPassword2}) {
    e->setEchoMode(QLineEdit::Password);
    e->setEnabled(false);
  }
  passwords->addRow(QStringLiteral("Password:"), txtPassword);
  passwords->addRow(QStringLiteral("Ripeti la password:"), txtPassword2);
  grid->addWidget(ceProteggi, 4, 0, 1, 3);
  grid->addLayout(passwords, 5, 0, 1, 3);

  meEsitoBck = makeLog(tsBackup, "meEsitoBck");
  grid->addWidget(meEsitoBck, 6, 0, 1, 3);
  pbBck = makeBar(tsBackup, "pbBck");
  grid->addWidget(pbBck, 7, 0, 1, 3);
  grid->setRowStretch(6, 1);
  grid->setColumnStretch(0, 1);

  connect(bSfoglia, &QPushButton::clicked, this, [this] { bSfogliaClick(); });
  connect(bsalva, &QPushButton::clicked, this, [this] { bsalvaClick(); });
  connect(ceFloppy, &QCheckBox::toggled, this, [this] { ceFloppyChange(); });
  connect(ceIncludiData, &QCheckBox::toggled, this, [this] { ceIncludiDataChange(); });
  connect(ceProteggi, &QCheckBox::toggled, this, [this] { ceProteggiChange(); });
  return tsBackup;
}

QWidget* TdlgBckRstBox::buildRestorePage() {
  tsRestore = new QWidget(this);
  tsRestore->setObjectName(QStringLiteral("tsRestore"));
  auto* grid = new QGridLayout(tsRestore);
  grid->addWidget(new QLabel(QStringLiteral("Apri archivio di ripristino:"), tsRestore), 0, 0, 1, 3);
  txtFromFile = new QLineEdit(tsRestore);
  txtFromFile->setObjectName(QStringLiteral("txtFromFile"));
  bSfoglia2 = new QPushButton(QStringLiteral("Sfoglia..."), tsRestore);
  bSfoglia2->setObjectName(QStringLiteral("bSfoglia2"));
  bRipristina = new QPushButton(QStringLiteral("Ripristina"), tsRestore);
  bRipristina->setObjectName(QStringLiteral("bRipristina"));
  grid->addWidget(txtFromFile, 1, 0);
  grid->addWidget(bSfoglia2, 1, 1);
  grid->addWidget(bRipristina, 1, 2);
  meEsitoRst = makeLog(tsRestore, "meEsitoRst");
  grid->addWidget(meEsitoRst, 2, 0, 1, 3);
  pbrst = makeBar(tsRestore, "pbrst");
  grid->addWidget(pbrst, 3, 0, 1, 3);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(0, 1);
  connect(bSfoglia2, &QPushButton::clicked, this, [this] { bSfoglia2Click(); });
  connect(bRipristina, &QPushButton::clicked, this, [this] { bRipristinaClick(); });
  return tsRestore;
}

void TdlgBckRstBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TdlgBckRstBox::reject() {
  // Closing in the middle of the work would leave it running behind a destroyed window.
  if (!working_) QDialog::reject();
}

void TdlgBckRstBox::FormShow() {
  // Mode 1 shows the restore page; any other value shows the backup page.
  Pager1->setCurrentIndex(Mode == 1 ? 1 : 0);
  meEsitoBck->clear();
  meEsitoRst->clear();
  pbBck->setVisible(false);
  pbrst->setVisible(false);
  // The signals are blocked while both boxes are reset, so the name is proposed once below instead
  // of once per change.
  const QSignalBlocker floppy(ceFloppy), date(ceIncludiData);
  ceFloppy->setChecked(false);
  ceIncludiData->setChecked(true);
  applyNamingRule();
}

void TdlgBckRstBox::applyNamingRule() {
  // The proposed path is shown with the platform's separators; both checkbox handlers call this
  // same function.
  txtToFile->setText(QDir::toNativeSeparators(maintenance::proposedBackupPath(
      BackupFolder, BaseName, Extension, ceFloppy->isChecked(), ceIncludiData->isChecked(), today_)));
}

void TdlgBckRstBox::ceFloppyChange() {
  applyNamingRule();
}
void TdlgBckRstBox::ceIncludiDataChange() {
  applyNamingRule();
}

void TdlgBckRstBox::ceProteggiChange() {
  const bool on = ceProteggi->isChecked();
  txtPassword->setEnabled(on);
  txtPassword2->setEnabled(on);
  // Unchecking clears both fields, so a password typed earlier is never used by a later
  // unprotected backup.
  if (!on) {
    txtPassword->clear();
    txtPassword2->clear();
  }
}

void TdlgBckRstBox::bSfogliaClick() {
  const QString filter = backupFilter(Extension);
  const QString chosen = op_.saveFileName(QStringLiteral("Salvataggio dei dati"),
                                          BackupFolder + QFileInfo(txtToFile->text()).fileName(), filter);
  if (!chosen.isEmpty()) txtToFile->setText(QDir::toNativeSeparators(chosen));
}

void TdlgBckRstBox::bSfoglia2Click() {
  // The data folder is "dati" under the program folder.
  const QString program =
      QDir::cleanPath(QDir::fromNativeSeparators(DataFolder) + QStringLiteral("/..")) + '/';
  const QString saved = program + QStringLiteral("Salvataggi/");
  const QString filter = backupFilter(Extension);
  const QString chosen = op_.openFileName(QStringLiteral("Ripristino dei dati"),
                                          QFileInfo(saved).isDir() ? saved : program, filter);
  if (!chosen.isEmpty()) txtFromFile->setText(QDir::toNativeSeparators(chosen));
}

void TdlgBckRstBox::setProgress(QProgressBar* bar, int percent) {
  // Repeated values are skipped, so the event loop runs only when the bar really moves.
  if (bar->value() == percent) return;
  bar->setValue(percent);
  op_.processEvents();
}

void TdlgBckRstBox::bsalvaClick() {
  DoBackup();
}

bool TdlgBckRstBox::DoBackup() {
  // Each `return` below runs the Working destructor, which re-enables the page and hides the bar.
  platform::BusyCursor busy(op_);
  Working working(tsBackup, meEsitoBck, pbBck, working_);
  meEsitoBck->clear();
  op_.processEvents();
  maintenance::BackupJob job;
  job.path = txtToFile->text();
  job.dataFolder = DataFolder;
  job.masks = filetypes;
  job.settingsFile = SettingsFile;
  if (ceProteggi->isChecked()) {
    // An empty password is refused first; otherwise the two fields must match exactly.
    if (txtPassword->text().isEmpty() || txtPassword->text() != txtPassword2->text()) {
      // The busy cursor is dropped before the error box so the operator gets the normal pointer
      // while answering it.
      busy.release();
      op_.message(QStringLiteral("Errore"),
                  txtPassword->text().isEmpty()
                      ? QStringLiteral("Inserire la password con cui proteggere l'archivio.")
                      : QStringLiteral("Le due password non coincidono."),
                  platform::Icon::Critical, platform::Ok, platform::Ok);
      return false;
    }
    job.password = txtPassword->text();
  }
  maintenance::WorkEvents events;
  // Each log line is shown at once by running the event loop, since the job runs in this thread.
  events.log = [this](const QString& line) {
    meEsitoBck->appendPlainText(line);
    op_.processEvents();
  };
  events.progress = [this](int percent) { setProgress(pbBck, percent); };
  // An empty Server means a local backup; otherwise the same job goes through the server.
  return (Server.isEmpty() ? maintenance::runBackup(job, op_, events)
                           : maintenance::runServerBackup(job, Server, op_, events))
      .done;
}

void TdlgBckRstBox::bRipristinaClick() {
  if (!maintenance::confirmRestore(op_)) return;
  DoRestore();
}

bool TdlgBckRstBox::DoRestore() {
  platform::BusyCursor busy(op_);
  Working working(tsRestore, meEsitoRst, pbrst, working_);
  meEsitoRst->clear();
  op_.processEvents();
  maintenance::RestoreJob job;
  // The path is handed over with '/' separators, the reverse of how it is shown in the field.
  job.path = QDir::fromNativeSeparators(txtFromFile->text());
  job.dataFolder = DataFolder;
  job.settingsFile = SettingsFile;
  // The password is asked only if the restore finds the archive protected; a cancelled prompt
  // yields no value, which stops the restore.
  job.password = [this] {
    return op_.password(QStringLiteral("Ripristino archivio di Backup"),
                        QStringLiteral("L'archivio è protetto da password.\nPassword:"));
  };
  maintenance::WorkEvents events;
  events.log = [this](const QString& line) {
    meEsitoRst->appendPlainText(line);
    op_.processEvents();
  };
  events.progress = [this](int percent) { setProgress(pbrst, percent); };
  const maintenance::RestoreResult result = Server.isEmpty()
                                                ? maintenance::runRestore(job, op_, events)
                                                : maintenance::runServerRestore(job, Server, op_, events);
  // Once any restore in this dialog has put the settings back, SettingsRestored stays true, even
  // if a later restore fails or the archive has no settings.
  SettingsRestored = SettingsRestored || result.settings;
  return result.done;
}
