/*
 * Builds the search dialog over the data module's Q1. The criteria go to
 * registry::cercaAnagrafica, and a QueryModel shows the rows Q1 keeps. A double-click or Enter
 * finds the chosen ID in ttRICHIEDENTI and hands that record, in edit, to registry::Anagrafe.
 * Every button, double-click and Enter goes through guarded, which turns an EngineError into a
 * message. Each showing first clears Q1, the model and both criteria.
 */
#include "registry/ui/dRicerca.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "data/Datamodule.h"
#include "platform/EngineError.h"
#include "platform/Operator.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/QueryModel.h"
#include "registry/Anagrafe.h"
#include "registry/Richiedenti.h"
#include "registry/ui/RegistryUi.h"

using platform::TableHandle;

namespace {
QString tip(const QString& title, const QString& text) {
  // Both parts are HTML-escaped before line breaks become <br>, so text such as "<doppio clic>"
  // shows as written instead of being read as a tag.
  return QStringLiteral("<b>%1</b><br>%2")
      .arg(title.toHtmlEscaped(), text.toHtmlEscaped().replace('\n', "<br>"));
}
}  // namespace

TdlgRicerca::TdlgRicerca(Tdm& dm, platform::Operator& op, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint),
      dm_(dm),
      op_(op) {
  setObjectName(QStringLiteral("dlgRicerca"));
  setWindowTitle(QStringLiteral("Ricerca in anagrafica"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  auto* upper = new QHBoxLayout;
  auto* criteria = new QGroupBox(QStringLiteral("Criteri di ricerca"), this);
  criteria->setObjectName(QStringLiteral("gbCriteri"));
  auto* form = new QFormLayout(criteria);
  edCognome = new QLineEdit(criteria);
  edCognome->setObjectName(QStringLiteral("edCognome"));
  platform::makeUpperCaseField(edCognome, 50);
  edCodFis = new QLineEdit(criteria);
  edCodFis->setObjectName(QStringLiteral("edCodFis"));
  platform::makeUpperCaseField(edCodFis, 16);
  form->addRow(QStringLiteral("Cognome/Denom:"), edCognome);
  form->addRow(QStringLiteral("Codice Fiscale / P.I.:"), edCodFis);
  upper->addWidget(criteria, 1);

  auto* buttons = new QVBoxLayout;
  btncerca = new QPushButton(QStringLiteral("Cerca"), this);
  btncerca->setObjectName(QStringLiteral("btncerca"));
  btncerca->setToolTip(
      tip(QStringLiteral("Esecuzione ricerca"),
          QStringLiteral("Cerca gli elementi in archivio in base ai criteri selezionati.\n\n"
                         "Una volta eseguita la ricerca basta fare <doppio clic> su uno degli "
                         "elementi trovati per aprire la corrispondente scheda.")));
  btnpulisci = new QPushButton(QStringLiteral("Pulisci"), this);
  btnpulisci->setObjectName(QStringLiteral("btnpulisci"));
  btnpulisci->setToolTip(
      tip(QStringLiteral("Azzera ricerca"), QStringLiteral("Azzera il risultato della ricerca")));
  for (QPushButton* b : {btncerca, btnpulisci}) {
    b->setMinimumSize(100, 34);
    // No button takes Enter just by having focus; only the default set below does.
    b->setAutoDefault(false);
  }
  // Enter in a criterion runs the search.
  btncerca->setDefault(true);
  buttons->addWidget(btncerca);
  buttons->addWidget(btnpulisci);
  buttons->addStretch(1);
  upper->addLayout(buttons);
  layout->addLayout(upper);

  lbTrovati = new QLabel(this);
  lbTrovati->setObjectName(QStringLiteral("lbTrovati"));
  lbTrovati->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  layout->addWidget(lbTrovati);

  dxDBGrid2 = new QTableView(this);
  dxDBGrid2->setObjectName(QStringLiteral("dxDBGrid2"));
  registry::ui::makeReadOnlyList(dxDBGrid2);
  model_ = new platform::QueryModel(dm.Q1,
                                    {{QStringLiteral("CODFISC"), QStringLiteral("Codice Fiscale / P.IVA")},
                                     {QStringLiteral("NOME"), QStringLiteral("Cognome / Denominazione")}},
                                    this);
  dxDBGrid2->setModel(model_);
  // The code column is as wide as sixteen 'M' characters, room for a whole codice fiscale; the
  // name column takes the rest.
  dxDBGrid2->horizontalHeader()->resizeSection(
      0, dxDBGrid2->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 16);
  dxDBGrid2->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(dxDBGrid2, 1);

  connect(btncerca, &QPushButton::clicked, this, [this] { guarded(&TdlgRicerca::Cerca_Anag); });
  connect(btnpulisci, &QPushButton::clicked, this, [this] { guarded(&TdlgRicerca::btnpulisciClick); });
  connect(dxDBGrid2, &QTableView::doubleClicked, this, [this] { guarded(&TdlgRicerca::dxDBGrid2DblClick); });
  platform::onEnter(dxDBGrid2, [this] { guarded(&TdlgRicerca::dxDBGrid2DblClick); });
  setFixedSize(640, 480);
}

void TdlgRicerca::showEvent(QShowEvent* event) {
  // FormShow runs before the dialog becomes visible, so an earlier result is never seen; focus
  // goes to the surname once it is shown.
  FormShow();
  QDialog::showEvent(event);
  edCognome->setFocus();
}

void TdlgRicerca::guarded(void (TdlgRicerca::*command)()) {
  try {
    (this->*command)();
  } catch (const platform::EngineError& e) {
    // An edit left open on the requester table when the engine failed is dropped, returning it to
    // browse; exceptions of other types pass through.
    if (dm_.ttRICHIEDENTI.state() != TableHandle::State::Browse) dm_.ttRICHIEDENTI.cancel();
    op_.error(QStringLiteral("VELARO"), e.message());
  }
}

void TdlgRicerca::FormShow() {
  btnpulisciClick();
  edCognome->clear();
  edCodFis->clear();
  lbTrovati->clear();
}

void TdlgRicerca::Cerca_Anag() {
  platform::Query& q = dm_.Q1;
  // The list reads the rows the query keeps; the other users of Q1 read it forward.
  q.setKeepRows(true);
  bool ran = false;
  try {
    ran = registry::cercaAnagrafica(q, edCognome->text(), edCodFis->text());
  } catch (...) {
    // On an exception the query stops keeping rows and the model is reset before the error reaches
    // guarded, so the grid shows no stale rows.
    q.setKeepRows(false);
    model_->reset();
    throw;
  }
  q.setKeepRows(false);
  // With both criteria blank nothing was run or closed, so the earlier result stays in the grid.
  if (!ran) {
    op_.popup(registry::kCriteriMancanti);
    return;
  }
  model_->reset();
  lbTrovati->setText(registry::kTrovati + QString::number(q.recordCount()));
  if (model_->rowCount() > 0) dxDBGrid2->selectRow(0);
}

void TdlgRicerca::btnpulisciClick() {
  dm_.Q1.close();
  model_->reset();
}

void TdlgRicerca::dxDBGrid2DblClick() {
  const QModelIndex current = dxDBGrid2->currentIndex();
  if (model_->rowCount() == 0 || !current.isValid()) return;
  const QVariant id = dm_.Q1.valueAt(current.row(), QStringLiteral("ID"));
  TableHandle& t = dm_.ttRICHIEDENTI;
  // Only a table that is open and in browse is moved, so a record already being inserted or edited
  // is left alone; an ID not found does nothing.
  if (!t.active() || t.state() != TableHandle::State::Browse) return;
  if (!t.locate({QStringLiteral("ID_RICHIEDENTE")}, {id})) return;
  t.edit();
  registry::Anagrafe(dm_).EditRichiedente();
}
