// The commands of the main window that do not touch the archive: the Ente's settings,
// the guide, the regulations, product information, the support request and the version
// history.

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "app/AppState.h"
#include "app/Support.h"
#include "app/dMemo.h"
#include "app/dlgAbout.h"
#include "app/fMain.h"
#include "data/Datamodule.h"
#include "data/ui/dImpostazioni.h"
#include "platform/Operator.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/Mail.h"

namespace {
// The path is appended directly to programFolder(), so the guide resolves only when that folder
// string already ends with a separator.
const QString kGuideIndex = QStringLiteral("guida/index.html");
const QString kRegulations = QStringLiteral("Normativa/Provvedimento_2_ottobre_2006.pdf");
}  // namespace

// Both dialogs are built once here and reused by every later command. The settings dialog receives
// the data module's save and archive test as callbacks rather than calling them itself. The
// handlers connected below dereference dlgImpostazioni and dlgMemo without a null check, so this
// wiring must run before any of the six actions can fire.
void TfrmMain::wireShellCommands() {
  dlgImpostazioni = new TdlgImpostazioni(dm_.config.ente, op_, this);
  dlgImpostazioni->setSaver([this] { return dm_.SaveConfig(); });
  dlgImpostazioni->setArchive(dm_.archiveText(), [this] { return dm_.testArchive(); });
  dlgMemo = new TdlgMemo(this);
  connectCommands({{actConfigurazione, &TfrmMain::actConfigurazioneExecute},
                   {actGuida, &TfrmMain::actGuidaExecute},
                   {actNormativa, &TfrmMain::actNormativaExecute},
                   {actInfo, &TfrmMain::actInfoExecute},
                   {actScrivici, &TfrmMain::actScriviciExecute},
                   {actStorico, &TfrmMain::actStoricoExecute}});
}

void TfrmMain::actConfigurazioneExecute() {
  dlgImpostazioni->exec();
}

void TfrmMain::actStoricoExecute() {
  dlgMemo->exec();
}

// The about box is built on the stack for each request and destroyed when exec returns; only its
// version label is filled here, from app::kVersion.
void TfrmMain::actInfoExecute() {
  TdlgAboutBox box(dm_.programFolder(), this);
  box.ver->setText(QStringLiteral("Versione: %1").arg(app::kVersion));
  box.exec();
}

void TfrmMain::actGuidaExecute() {
  const QString index = dm_.programFolder() + kGuideIndex;
  // A missing index is reported with the full path in native separators, and no viewer is created.
  if (!QFileInfo::exists(index)) {
    op_.warn(QStringLiteral("Guida all'uso"),
             QStringLiteral(
                 "La guida all'uso non è stata trovata nella cartella del programma (manca il file %1).\n"
                 "Reinstallare il programma per ripristinarla.")
                 .arg(QDir::toNativeSeparators(index)));
    return;
  }
  // The viewer is created on first use and then kept. Later calls send the same window back to its
  // home page and bring it forward instead of opening another one. helpViewer() returns null until
  // this has happened once.
  if (!help_) help_ = new platform::HelpViewer(QUrl::fromLocalFile(index), this);
  help_->showHome();
  help_->show();
  help_->raise();
  help_->activateWindow();
}

void TfrmMain::actNormativaExecute() {
  const QString path = dm_.programFolder() + kRegulations;
  const QString title = QStringLiteral("Normativa di riferimento");
  if (!QFileInfo::exists(path)) {
    op_.warn(title, QStringLiteral("Il documento della normativa non è stato trovato (manca il file %1).\n"
                                   "Reinstallare il programma per ripristinarlo.")
                        .arg(QDir::toNativeSeparators(path)));
    return;
  }
  const QUrl url = QUrl::fromLocalFile(path);
  // When an openUrl hook is set it replaces QDesktopServices. A false result from either is
  // reported as no PDF program being configured.
  const bool opened = openUrl ? openUrl(url) : QDesktopServices::openUrl(url);
  if (!opened)
    op_.warn(title, QStringLiteral("Impossibile aprire il documento %1: nessun programma per i file PDF è "
                                   "configurato sul sistema.")
                        .arg(QDir::toNativeSeparators(path)));
}

void TfrmMain::actScriviciExecute() {
  // No message comes back when the Ente's data are not yet set, and the command then stops with a
  // popup.
  const std::optional<platform::MailMessage> message = app::supportMessage(dm_.config.ente);
  if (!message) {
    op_.popup(QStringLiteral("Dati dell'Ente non ancora impostati: operazione annullata"));
    return;
  }
  // The system mailer is a function-local static, made on first use and shared by every later
  // call; an injected mailer takes precedence over it. When compose fails, the error text it
  // filled is shown as a warning.
  static platform::SystemMailer systemMailer;
  platform::Mailer& composer = mailer ? *mailer : systemMailer;
  QString error;
  if (!composer.compose(*message, &error)) op_.warn(QStringLiteral("Richiesta assistenza"), error);
}

platform::HelpViewer* TfrmMain::helpViewer() const {
  return help_;
}
