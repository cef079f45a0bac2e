/*
 * Builds the update dialog, with a text, a start button, an exit button and a progress bar, and
 * owns a web-update component. A click copies the version and server given at construction into
 * the component's settings, marks the operator busy and starts a check. The component's signals
 * then reach the handlers below, which restore the cursor, show the program's notice for each
 * outcome and move the bar. busy_ pairs every setBusy(true) with exactly one setBusy(false),
 * however many signals end a check.
 */
#include "update/ui/WWWUpdateBox.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/Operator.h"
#include "update/Notices.h"

TdlgUpdateBox::TdlgUpdateBox(platform::Operator& op, bool& updateFlag, const QString& version,
                             const QString& server, QWidget* parent)
    : QDialog(parent), op_(op), updateFlag_(updateFlag), version_(version), server_(server) {
  setObjectName(QStringLiteral("dlgUpdateBox"));
  setWindowTitle(QStringLiteral("Aggiornamento via Internet"));

  Label1 =
      new QLabel(QStringLiteral("Il programma proverà a contattare il Server Vantrel degli aggiornamenti per "
                                "vedere se esiste una versione più aggiornata del software."),
                 this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  // With word wrap on, a fixed width lets the label take whatever height its text needs.
  Label1->setFixedWidth(360);

  bVerifica = new QPushButton(QStringLiteral("Avvia Verifica"), this);
  bVerifica->setObjectName(QStringLiteral("bVerifica"));
  bVerifica->setDefault(true);
  buscita = new QPushButton(QStringLiteral("Uscita"), this);
  buscita->setObjectName(QStringLiteral("buscita"));
  // Only bVerifica reacts to Enter; buscita does not become the default button even when it has
  // focus.
  buscita->setAutoDefault(false);
  for (QPushButton* b : {bVerifica, buscita}) b->setMinimumWidth(160);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(18, 18, 18, 18);
  layout->setSpacing(10);
  layout->addWidget(Label1);
  layout->addSpacing(6);
  layout->addWidget(bVerifica, 0, Qt::AlignHCenter);
  layout->addWidget(buscita, 0, Qt::AlignHCenter);
  layout->addSpacing(6);
  layout->addWidget(ProgressBar1);
  // The dialog keeps the size its layout asks for and cannot be resized by the operator.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The operator is handed on, so the component's own upgrade question goes to the same place as
  // the dialog's notices.
  aup1 = new update::WebUpdate(op_, this);
  aup1->setObjectName(QStringLiteral("aup1"));
  // Every failure is told once, by the dialog's own notice; the component only asks
  // whether to install a newer release.
  aup1->showMessages = update::AskUpgrade;
  connect(bVerifica, &QPushButton::clicked, this, &TdlgUpdateBox::bVerificaClick);
  connect(buscita, &QPushButton::clicked, this, &QDialog::reject);
  connect(aup1, &update::WebUpdate::progress, this, &TdlgUpdateBox::aup1Progress);
  connect(aup1, &update::WebUpdate::noUpdateAvailable, this, &TdlgUpdateBox::aup1NoUpdateAvailable);
  connect(aup1, &update::WebUpdate::noInfoFile, this, &TdlgUpdateBox::aup1NoInfoFile);
  connect(aup1, &update::WebUpdate::hostUnreachable, this, &TdlgUpdateBox::aup1HostUnreachable);
  connect(aup1, &update::WebUpdate::aborted, this, &TdlgUpdateBox::aup1Aborted);
  connect(aup1, &update::WebUpdate::beginUpgrade, this, &TdlgUpdateBox::aup1BeginUpgrade);
  connect(aup1, &update::WebUpdate::fileStart, this, &TdlgUpdateBox::aup1FileStart);
  // Whatever the outcome (also a release the operator declined), the dialog is ready for
  // another check.
  connect(aup1, &update::WebUpdate::finished, this, [this] {
    normalCursor();
    bVerifica->setEnabled(true);
  });
}

TdlgUpdateBox::~TdlgUpdateBox() {
  // Closed while checking: the component goes with the dialog, the cursor comes back.
  delete aup1;
  aup1 = nullptr;
  // Restores the cursor only if a check had set it busy; otherwise normalCursor does nothing.
  normalCursor();
}

void TdlgUpdateBox::showEvent(QShowEvent* event) {
  // The base class shows the dialog first, so rect() already has its final size when the dialog is
  // centred.
  QDialog::showEvent(event);
  // The dialog is centred on the screen it is on, or on the primary screen if it has none yet.
  if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

void TdlgUpdateBox::bVerificaClick() {
  // A click while a check runs is ignored, so the settings of a running check are never changed.
  if (aup1->running()) return;
  aup1->versionControl = update::VersionControl::ByNumber;
  aup1->currentVersion = version_;
  // Every check starts without a user name or password.
  aup1->userName.clear();
  aup1->password.clear();
  // An empty server_ gives the address of release.inf on the maker's server.
  aup1->infoFileUrl = update::releaseInfoUrl(server_);
  // The guard keeps busy from being set twice, so a single normalCursor call undoes it.
  if (!busy_) {
    op_.setBusy(true);
    busy_ = true;
  }
  // One check at a time; the operator may start another once this one has ended.
  bVerifica->setEnabled(false);
  aup1->checkUpdate();
}

void TdlgUpdateBox::normalCursor() {
  if (!busy_) return;
  busy_ = false;
  op_.setBusy(false);
}

void TdlgUpdateBox::aup1Progress(int percent) {
  // The percentage passes straight through, within the 0 to 100 range set in the constructor.
  ProgressBar1->setValue(percent);
}

void TdlgUpdateBox::aup1NoUpdateAvailable() {
  normalCursor();
  op_.popup(update::noUpdateNotice());
}

void TdlgUpdateBox::aup1NoInfoFile() {
  normalCursor();
  op_.popup(update::noInfoFileNotice());
}

void TdlgUpdateBox::aup1HostUnreachable() {
  normalCursor();
  op_.popup(update::hostUnreachableNotice());
}

void TdlgUpdateBox::aup1Aborted(update::AbortReason reason) {
  normalCursor();
  op_.popup(update::abortedNotice(reason));
  // The bar goes back to 0 so that the next check starts from empty.
  ProgressBar1->setValue(0);
}

void TdlgUpdateBox::aup1BeginUpgrade() {
  // The cursor comes back when the upgrade begins; bVerifica stays disabled until finished
  // arrives.
  normalCursor();
}

void TdlgUpdateBox::aup1FileStart() {
  // Writes to the caller's flag through the reference kept from the constructor; nothing in this
  // class ever clears it.
  updateFlag_ = true;
}
