/*
 * Builds the "Opzioni di invio" dialog and turns what it holds into data for the writer. Each
 * combo box keeps its code as item data beside the shown text, and form() reads the codes rather
 * than the texts. Ok runs the fields through checkSenderForm and closes the dialog only when that
 * finds no problem. senderDialog wraps all this in a callback that makes and shows a fresh dialog
 * at each call.
 */
#include "transmission/ui/dDatiInvio.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Operator.h"
#include "platform/ui/DateField.h"

namespace {
// Each item's value is its data. The "<scegliere>" item carries an empty string, so a box left
// unchosen gives "".
void fill(QComboBox* box, const QList<QPair<QString, QString>>& items) {
  for (const auto& [text, value] : items) box->addItem(text, value);
}
}  // namespace

TdlgDatiInvio::TdlgDatiInvio(platform::Operator& op, QWidget* parent) : QDialog(parent), op_(op) {
  setWindowTitle(QStringLiteral("Opzioni di invio"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QFormLayout;
  tipocom = new QComboBox(this);
  tipocom->setObjectName(QStringLiteral("tipocom"));
  fill(tipocom, {{"<scegliere>", ""},
                 {"Invio ordinario", "0"},
                 {"Invio sostitutivo", "1"},
                 {"Annullamento", "2"},
                 {"Comunicazione negativa", "3"}});
  protocollo = new QLineEdit(this);
  protocollo->setObjectName(QStringLiteral("protocollo"));
  top->addRow(QStringLiteral("Tipo di comunicazione:"), tipocom);
  top->addRow(QStringLiteral("Prot. da sostituire/annullare:"), protocollo);
  layout->addLayout(top);

  cbIntermed = new QCheckBox(QStringLiteral("La trasmissione viene eseguita da un intermediario"), this);
  cbIntermed->setObjectName(QStringLiteral("cbIntermed"));
  layout->addWidget(cbIntermed);
  gbIntermed = new QGroupBox(QStringLiteral("Dettagli intermediario"), this);
  gbIntermed->setObjectName(QStringLiteral("gbIntermed"));
  auto* inner = new QFormLayout(gbIntermed);
  cf = new QLineEdit(gbIntermed);
  cf->setObjectName(QStringLiteral("cf"));
  caf = new QLineEdit(gbIntermed);
  caf->setObjectName(QStringLiteral("caf"));
  impegno = new QComboBox(gbIntermed);
  impegno->setObjectName(QStringLiteral("impegno"));
  fill(impegno, {{"<scegliere>", ""}, {"Contribuente", "1"}, {"Chi effettua l'invio", "2"}});
  data_impegno = new platform::ui::DateField(gbIntermed);
  data_impegno->setObjectName(QStringLiteral("data_impegno"));
  inner->addRow(QStringLiteral("Codice fiscale:"), cf);
  inner->addRow(QStringLiteral("Codice CAF:"), caf);
  inner->addRow(QStringLiteral("Comunicaz. predisposta da:"), impegno);
  inner->addRow(QStringLiteral("Data dell'impegno:"), data_impegno);
  layout->addWidget(gbIntermed);

  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  ok->setObjectName(QStringLiteral("AdvGlowButton1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
  cancel->setObjectName(QStringLiteral("AdvGlowButton2"));
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, &TdlgDatiInvio::AdvGlowButton1Click);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The signal is connected after the items are added, so filling the box does not call
  // tipocomChange. Until the type first changes, protocollo stays enabled.
  connect(tipocom, &QComboBox::currentIndexChanged, this, &TdlgDatiInvio::tipocomChange);
  // The dialog keeps the size its layout asks for.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

transmission::SenderForm TdlgDatiInvio::form() const {
  transmission::SenderForm f;
  // This is the code of the chosen type, "0" to "3", or empty while "<scegliere>" is shown.
  f.tipocom = tipocom->currentData().toString();
  f.protocollo = protocollo->text();
  f.cbIntermed = cbIntermed->isChecked();
  f.cf = cf->text();
  f.caf = caf->text();
  f.impegno = impegno->currentData().toString();
  f.data_impegno = data_impegno->date();
  return f;
}

void TdlgDatiInvio::AdvGlowButton1Click() {
  transmission::SenderForm f = form();
  const QString problem = transmission::checkSenderForm(f);
  // Whatever f.protocollo holds after the check goes back into the field, whether or not a problem
  // was found.
  protocollo->setText(f.protocollo);
  if (!problem.isEmpty()) {
    // The warning leaves the dialog open so the fields can be corrected.
    op_.message(QStringLiteral("VELARO"), problem, platform::Icon::Warning, platform::Ok, platform::Ok);
    return;
  }
  accept();
}

void TdlgDatiInvio::tipocomChange() {
  protocollo->setEnabled(transmission::protocolEnabled(tipocom->currentData().toString()));
}

namespace transmission {

std::function<std::optional<data::DatiInvio>()> senderDialog(platform::Operator& op, QWidget* parent) {
  // The QPointer turns null if the parent is destroyed before the callback runs, and the dialog is
  // then made without a parent. op is captured by reference and must outlive the callback.
  QPointer<QWidget> owner(parent);
  return [&op, owner]() -> std::optional<data::DatiInvio> {
    TdlgDatiInvio dialog(op, owner);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The data is read after exec() returns, while the dialog still exists.
    return dialog.datiInvio();
  };
}

}  // namespace transmission
