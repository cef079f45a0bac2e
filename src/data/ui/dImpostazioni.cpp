/*
 * Builds the frameless "Impostazioni" dialog: eleven upper-case fields for the Ente, "Salva" and
 * "Annulla", and a line naming the archive with a connection test. Each showing copies the shared
 * EnteConfig into the fields. "Salva" checks what was typed, may ask about the check digit, then
 * writes it back to that same reference and calls the saver. Esc compares fields() with the shared
 * values before closing. The test button stays disabled until setArchive hands over a test.
 */
#include "data/ui/dImpostazioni.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/EnteCheck.h"
#include "platform/Operator.h"
#include "platform/ui/EntryKeys.h"
#include "registry/LetturaCodice.h"

namespace {
// The object name lets the field be found by name; each field gets its own maximum length.
QLineEdit* field(QWidget* parent, const char* name, int maxLength) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  platform::makeUpperCaseField(e, maxLength);
  return e;
}
}  // namespace

// Frameless, so the window has no title bar of its own.
TdlgImpostazioni::TdlgImpostazioni(data::EnteConfig& ente, platform::Operator& op, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ente_(ente), op_(op) {
  setObjectName(QStringLiteral("dlgImpostazioni"));
  setWindowTitle(QStringLiteral("Impostazioni"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // Without a title bar the panel's own border marks the window.
  auto* panel = new QFrame(this);
  panel->setObjectName(QStringLiteral("pnlImpostazioni"));
  panel->setFrameShape(QFrame::Box);
  panel->setLineWidth(1);
  outer->addWidget(panel);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(16, 12, 16, 12);

  auto* heading = new QLabel(QStringLiteral("Impostazione dei dati del Comune"), panel);
  heading->setObjectName(QStringLiteral("lTitolo"));
  QFont hf = heading->font();
  hf.setBold(true);
  // The heading is 1.3 times the dialog's font size.
  hf.setPointSizeF(hf.pointSizeF() * 1.3);
  heading->setFont(hf);
  heading->setAlignment(Qt::AlignCenter);
  layout->addWidget(heading);
  layout->addSpacing(8);

  // edenom takes up to 50 characters, ecodfisc 11, eBelf 4: the limits the Ente's values are typed
  // within.
  edenom = field(panel, "edenom", 50);
  eindirizzo = field(panel, "eindirizzo", 40);
  ecap = field(panel, "ecap", 5);
  ecitta = field(panel, "ecitta", 40);
  eprov = field(panel, "eprov", 2);
  ecodfisc = field(panel, "ecodfisc", 11);
  etel = field(panel, "etel", 16);
  efax = field(panel, "efax", 16);
  eemail = field(panel, "eemail", 80);
  eresp = field(panel, "eresp", 50);
  eBelf = field(panel, "eBelf", 4);
  ecap->setMaximumWidth(80);
  eprov->setMaximumWidth(50);
  eBelf->setMaximumWidth(70);
  ecodfisc->setMaximumWidth(160);

  // Labels above their fields, short fields side by side.
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(2);
  int row = 0;
  // The label goes in row r and its field in row r + 1, so each call fills two grid rows; that is
  // why row advances by 2 after every line of fields.
  auto place = [&](const QString& label, QLineEdit* edit, int r, int column, int span) {
    auto* l = new QLabel(label, panel);
    l->setBuddy(edit);
    grid->addWidget(l, r, column, 1, span);
    grid->addWidget(edit, r + 1, column, 1, span);
  };
  place(QStringLiteral("Denominazione dell'Ente (es. COMUNE DI ROMA)"), edenom, row, 0, 4);
  row += 2;
  place(QStringLiteral("Indirizzo"), eindirizzo, row, 0, 4);
  row += 2;
  // Three fields share one line: CAP in column 0, Città spanning columns 1 and 2, Prov. in column
  // 3.
  place(QStringLiteral("C.A.P."), ecap, row, 0, 1);
  place(QStringLiteral("Città"), ecitta, row, 1, 2);
  place(QStringLiteral("Prov."), eprov, row, 3, 1);
  row += 2;
  place(QStringLiteral("Codice fiscale dell'Ente (max 11 caratteri)"), ecodfisc, row, 0, 4);
  row += 2;
  place(QStringLiteral("Telefono"), etel, row, 0, 2);
  place(QStringLiteral("FAX"), efax, row, 2, 2);
  row += 2;
  place(QStringLiteral("Indirizzo e-mail"), eemail, row, 0, 4);
  row += 2;
  place(QStringLiteral("Responsabile"), eresp, row, 0, 3);
  place(QStringLiteral("Belfiore"), eBelf, row, 3, 1);
  // Only the middle columns stretch, so the capped fields at the edges keep their widths.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  layout->addLayout(grid);
  layout->addSpacing(12);

  auto* buttons = new QHBoxLayout;
  bSalvaConf = new QPushButton(QStringLiteral("Salva"), panel);
  bSalvaConf->setObjectName(QStringLiteral("bSalvaConf"));
  bAnnullaConf = new QPushButton(QStringLiteral("Annulla"), panel);
  bAnnullaConf->setObjectName(QStringLiteral("bAnnullaConf"));
  // Enter belongs to the fields (next field), never to a default button.
  bSalvaConf->setAutoDefault(false);
  bAnnullaConf->setAutoDefault(false);
  buttons->addStretch(1);
  buttons->addWidget(bSalvaConf);
  buttons->addWidget(bAnnullaConf);
  layout->addLayout(buttons);

  // Which archive the program works on, and whether it answers.
  auto* line = new QFrame(panel);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addSpacing(8);
  layout->addWidget(line);
  auto* archive = new QHBoxLayout;
  lArchivio = new QLabel(panel);
  lArchivio->setObjectName(QStringLiteral("lArchivio"));
  lArchivio->setWordWrap(true);
  lArchivio->setTextInteractionFlags(Qt::TextSelectableByMouse);
  bProvaArchivio = new QPushButton(QStringLiteral("&Prova collegamento"), panel);
  bProvaArchivio->setObjectName(QStringLiteral("bProvaArchivio"));
  bProvaArchivio->setAutoDefault(false);
  // Enabled by setArchive only when a test is given.
  bProvaArchivio->setEnabled(false);
  archive->addWidget(lArchivio, 1);
  archive->addWidget(bProvaArchivio, 0, Qt::AlignTop);
  layout->addLayout(archive);

  // The tab order follows the layout, field by field, then the buttons.
  setTabOrder(edenom, eindirizzo);
  setTabOrder(eindirizzo, ecap);
  setTabOrder(ecap, ecitta);
  setTabOrder(ecitta, eprov);
  setTabOrder(eprov, ecodfisc);
  setTabOrder(ecodfisc, etel);
  setTabOrder(etel, efax);
  setTabOrder(efax, eemail);
  setTabOrder(eemail, eresp);
  setTabOrder(eresp, eBelf);
  setTabOrder(eBelf, bSalvaConf);
  setTabOrder(bSalvaConf, bAnnullaConf);
  setTabOrder(bAnnullaConf, bProvaArchivio);
  // Enter moves to the next field, which is why no button is a default one.
  platform::EnterAsTab::install(this);

  connect(bSalvaConf, &QPushButton::clicked, this, &TdlgImpostazioni::bSalvaConfClick);
  connect(bAnnullaConf, &QPushButton::clicked, this, &TdlgImpostazioni::bAnnullaConfClick);
  connect(bProvaArchivio, &QPushButton::clicked, this, &TdlgImpostazioni::bProvaArchivioClick);
  // The width is fixed; adjustSize then sets the height from the layout.
  setFixedWidth(520);
  adjustSize();
}

// FormShow runs before the window appears, so every showing starts from the values in memory and
// text typed but not saved in an earlier showing is gone.
void TdlgImpostazioni::showEvent(QShowEvent* event) {
  FormShow();
  QDialog::showEvent(event);
  edenom->setFocus();
}

void TdlgImpostazioni::FormShow() {
  edenom->setText(ente_.DENOMINAZIONE);
  eindirizzo->setText(ente_.INDIRIZZO);
  ecap->setText(ente_.CAP);
  ecitta->setText(ente_.CITTA);
  eprov->setText(ente_.PROVINCIA);
  ecodfisc->setText(ente_.CODICEFISCALE);
  etel->setText(ente_.TEL);
  efax->setText(ente_.FAX);
  eemail->setText(ente_.EMAIL);
  eresp->setText(ente_.RESPONSABILE);
  eBelf->setText(ente_.BELFIORE);
}

data::EnteConfig TdlgImpostazioni::fields() const {
  data::EnteConfig e;
  e.DENOMINAZIONE = edenom->text();
  e.INDIRIZZO = eindirizzo->text();
  e.CAP = ecap->text();
  e.CITTA = ecitta->text();
  e.PROVINCIA = eprov->text();
  e.CODICEFISCALE = ecodfisc->text();
  e.TEL = etel->text();
  e.FAX = efax->text();
  e.EMAIL = eemail->text();
  e.RESPONSABILE = eresp->text();
  e.BELFIORE = eBelf->text();
  return e;
}

// The order matters: completeness problems refuse the save outright, a check-digit problem only
// asks, and the shared values change only once both are past.
void TdlgImpostazioni::bSalvaConfClick() {
  const data::EnteConfig typed = fields();
  const QStringList problems = data::enteProblems(typed);
  if (!problems.isEmpty()) {
    op_.popup(data::enteProblemsMessage(problems));
    return;
  }
  // A wrong check digit is told, not refused: some codes the registry issued are irregular.
  const QString controllo = registry::problemaCarattereControllo(typed.CODICEFISCALE);
  // The question defaults to No, so a stray Enter or a dismissed box leaves the values unsaved.
  if (!controllo.isEmpty() &&
      op_.message(
          QStringLiteral("Avviso"),
          QStringLiteral("Attenzione: %1.\rSi vogliono salvare comunque i dati dell'Ente?").arg(controllo),
          platform::Icon::Warning, platform::Yes | platform::No, platform::No) != platform::Yes)
    return;
  // As typed, blanks included.
  ente_ = typed;
  // A write that fails is told by the saver; the values stay in memory for this run.
  if (saver_) saver_();
  done(QDialog::Accepted);
}

// done() closes at once: unlike Esc, which goes through reject(), "Annulla" does not ask about
// changed fields.
void TdlgImpostazioni::bAnnullaConfClick() {
  done(QDialog::Rejected);
}

void TdlgImpostazioni::reject() {
  // Any field that differs from the values in memory, even by a blank, asks for confirmation;
  // declining keeps the dialog open.
  if (fields() != ente_ && !platform::confirmDiscard(op_)) return;
  QDialog::reject();
}

// The label wraps, so a long archive text can make the dialog taller; adjustSize fits it.
void TdlgImpostazioni::setArchive(const QString& text, std::function<QString()> test) {
  lArchivio->setText(QStringLiteral("Archivio in uso: %1").arg(text));
  archiveTest_ = std::move(test);
  bProvaArchivio->setEnabled(bool(archiveTest_));
  adjustSize();
}

void TdlgImpostazioni::bProvaArchivioClick() {
  if (!archiveTest_) return;
  // A server that does not answer is given up on within its connect timeout.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString problem = archiveTest_();
  QApplication::restoreOverrideCursor();
  // An empty result from the test means the archive answered; any other text is the reason shown
  // after the failure message.
  if (problem.isEmpty())
    op_.message(QStringLiteral("VELARO"), QStringLiteral("Collegamento all'archivio riuscito."),
                platform::Icon::Information, platform::Ok, platform::Ok);
  else
    op_.message(QStringLiteral("VELARO"),
                QStringLiteral("Collegamento all'archivio non riuscito: %1").arg(problem),
                platform::Icon::Warning, platform::Ok, platform::Ok);
}
