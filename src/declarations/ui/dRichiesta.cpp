/*
 * Builds a modal tool dialog that edits the current row of dm_.ttRICHIESTE on four tabs: holder,
 * request, cadastral data and consumption. The constructor builds the widgets and binds most of
 * them to request columns through FieldBinder, so each edit goes straight into the record. exec
 * runs FormShow first, which binds the municipality boxes once, picks one of two request layouts
 * from ANNO and TIPO of dm_.ttDENUNCE, and resets the dialog. An event filter makes Enter act like
 * Tab, looks up the holder code, and jumps between pages. Saving validates and then posts the
 * record; cancelling cancels a pending insert or edit, and closing_ and typed_ decide whether Esc
 * or a window close asks first.
 */
#include "declarations/ui/dRichiesta.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/Datamodule.h"
#include "data/RecordsIO.h"
#include "data/Schema.h"
#include "data/ValidaRichiesta.h"
#include "platform/EngineError.h"
#include "platform/Operator.h"
#include "platform/Statement.h"
#include "platform/ui/DateField.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/FieldBinder.h"
#include "platform/ui/ScreenFit.h"
#include "registry/Anagrafe.h"
#include "transmission/RecordBuilders.h"
#include "transmission/RecordLayout.h"

namespace {

// Indexes of the tabs in pagine, in the order the constructor adds them; showPage, ResetRichiesta
// and the Enter handling rely on this order.
enum Page { kRichiedente, kRichiesta, kCatastale, kConsumi };

// Each code's text is shown and its value is kept as the item data, in list order, so a binder can
// store the value rather than the caption.
QComboBox* codeBox(QWidget* parent, const QList<data::Code>& codes) {
  auto* box = new QComboBox(parent);
  for (const data::Code& c : codes) box->addItem(c.text, c.value);
  // Long texts (the reasons for missing cadastral data) must not widen the dialog.
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(20);
  return box;
}

// A plain text field capped at maxLength characters, with no validator.
QLineEdit* textEdit(QWidget* parent, int maxLength) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(maxLength);
  return e;
}

// Digits only, at most `digits` of them.
QLineEdit* numberEdit(QWidget* parent, int digits, bool negative = false) {
  auto* e = new QLineEdit(parent);
  // One extra character is allowed for the optional minus sign. For example, digits 5 with
  // negative set gives the pattern -?\d{0,5} and a maximum length of 6. The pattern also matches
  // an empty string, so the field can be left blank.
  e->setMaxLength(digits + (negative ? 1 : 0));
  e->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("%1\\d{0,%2}").arg(negative ? "-?" : "").arg(digits)), e));
  e->setAlignment(Qt::AlignRight);
  // The width grows with the digit count: 5 digits gives 14 * (5 + 3) = 112 pixels.
  e->setMaximumWidth(14 * (digits + 3));
  return e;
}

// FormShow sets today and the calendar's reference date for both activation dates each time the
// dialog opens.
platform::ui::DateField* dateEdit(QWidget* parent) {
  return new platform::ui::DateField(parent);
}

// The box starts empty. FormShow treats an empty cbComuneFiscale as the sign that the municipality
// boxes are not bound yet.
QComboBox* comuneBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setMaxVisibleItems(20);
  box->setMinimumContentsLength(30);
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return box;
}

QLineEdit* display(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  // NoFocus keeps Tab and Enter-as-Tab (focusNextChild) from stopping on fields the operator
  // cannot edit.
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  // Shown, not typed: the colour of the window, not of an entry field.
  QPalette p = e->palette();
  p.setColor(QPalette::Base, p.color(QPalette::Window));
  e->setPalette(p);
  return e;
}

QLabel* band(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  // The heading font is the widget's font made bold and 1.15 times larger, so a 10-point font
  // becomes 11.5.
  f.setPointSizeF(f.pointSizeF() * 1.15);
  l->setFont(f);
  l->setObjectName(QStringLiteral("band"));
  return l;
}

QToolButton* toolButton(const QString& caption, QStyle::StandardPixmap icon, const QStringList& tip,
                        QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(caption);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // The tip lines are joined with newlines, so each list entry becomes one line of the tooltip.
  b->setToolTip(tip.join('\n'));
  // StrongFocus lets Tab reach the button, and eventFilter clicks any focused button on Enter.
  b->setFocusPolicy(Qt::StrongFocus);
  return b;
}

}  // namespace

// The window flags ask for a title bar without the default system buttons. The order of the steps
// matters: pages come before assignKeys, which counts the tabs; widgets come before the binders
// that use them; and all children must exist before the event filter loop runs.
TdlgRichiesta::TdlgRichiesta(Tdm& dm, platform::Operator& op, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), dm_(dm), op_(op) {
  setObjectName(QStringLiteral("dlgRichiesta"));
  setWindowTitle(QStringLiteral("Dettaglio richiesta"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  auto* bar = new QToolBar(this);
  bSalvaEsci = toolButton(QStringLiteral("Salva ed esci"), QStyle::SP_DialogSaveButton,
                          {QStringLiteral("I dati inseriti vengono salvati nel database"),
                           QStringLiteral("e la finestra viene chiusa, con il ritorno alla "),
                           QStringLiteral("scheda che riporta l'elenco delle utenze.")},
                          bar);
  bSalvaCont = toolButton(QStringLiteral("Salva e continua"), QStyle::SP_FileDialogNewFolder,
                          {QStringLiteral("I dati inseriti vengono salvati e successivamante "),
                           QStringLiteral("viene creata una nuova scheda per l'inserimento  "),
                           QStringLiteral("di un'altra utenza."),
                           QStringLiteral("E' utile per accellerare l'inserimento dati quando "),
                           QStringLiteral("si hanno più utenze da inserire.")},
                          bar);
  bAnnulla = toolButton(QStringLiteral("Esci senza salvare"), QStyle::SP_DialogCancelButton,
                        {QStringLiteral("Ritorna alla scheda con l'elenco delle utenze "),
                         QStringLiteral("senza salvare i dati fino ad ora inseriti.")},
                        bar);
  bSalvaEsci->setObjectName(QStringLiteral("bSalvaEsci"));
  bSalvaCont->setObjectName(QStringLiteral("bSalvaCont"));
  bAnnulla->setObjectName(QStringLiteral("bAnnulla"));
  for (QToolButton* b : {bSalvaEsci, bSalvaCont, bAnnulla}) bar->addWidget(b);
  connect(bSalvaEsci, &QToolButton::clicked, this, &TdlgRichiesta::bSalvaEsciClick);
  connect(bSalvaCont, &QToolButton::clicked, this, &TdlgRichiesta::bSalvaContClick);
  connect(bAnnulla, &QToolButton::clicked, this, &TdlgRichiesta::bAnnullaClick);
  layout->addWidget(bar);

  // pcRichiesta holds two request layouts: index 0 (buildRichiestaA) for declarations up to 2010,
  // and index 1 (buildRichiestaB) for later ones. FormShow picks one.
  pagine = new QTabWidget(this);
  pagine->setObjectName(QStringLiteral("pagine"));
  pagine->addTab(buildRichiedente(), QStringLiteral("Richiedente"));
  pcRichiesta = new QStackedWidget(this);
  pcRichiesta->addWidget(buildRichiestaA());
  pcRichiesta->addWidget(buildRichiestaB());
  pagine->addTab(pcRichiesta, QStringLiteral("Richiesta"));
  pagine->addTab(buildCatastale(), QStringLiteral("Id. catastale"));
  pagine->addTab(buildConsumi(), QStringLiteral("Consumi/Fatturazione"));
  layout->addWidget(platform::ui::scrollable(pagine, this), 1);
  // assignKeys needs the three buttons and all four tabs, because it creates one Ctrl+digit
  // shortcut per tab.
  assignKeys();

  // Request fields: bound to the request being edited. The municipalities are bound when
  // the dialog is first shown, once the municipality table is open.
  platform::TableHandle& t = dm_.ttRICHIESTE;
  using platform::FieldBinder;
  // Both layouts bind their own widgets to TIPOLOGIA_UTENZA, DATA_ATTIVAZIONE and INDIRIZZO_UBI,
  // so the hidden layout shows the same values. edEstremiB is left out here: FormShow binds it to
  // a column chosen by the service type.
  FieldBinder::bind(cbQualifica, t, QStringLiteral("QUALIFICA_RICHIEDENTE"));
  FieldBinder::bind(deAttivazioneA, t, QStringLiteral("DATA_ATTIVAZIONE"));
  FieldBinder::bind(cbTipologiaA, t, QStringLiteral("TIPOLOGIA_UTENZA"));
  FieldBinder::bind(edIndirizzoA, t, QStringLiteral("INDIRIZZO_UBI"));
  FieldBinder::bind(edCodUtente, t, QStringLiteral("COD_UTENTE"));
  FieldBinder::bind(edCodMerceologico, t, QStringLiteral("COD_MERCEOLOGICO"));
  FieldBinder::bind(edEstremiA, t, QStringLiteral("ESTREMI_CONTRATTO"));
  FieldBinder::bind(cbTipologiaB, t, QStringLiteral("TIPOLOGIA_UTENZA"));
  FieldBinder::bind(cbTipoContratto, t, QStringLiteral("TIPO_CONTRATTO"));
  FieldBinder::bind(deAttivazioneB, t, QStringLiteral("DATA_ATTIVAZIONE"));
  FieldBinder::bind(edIndirizzoB, t, QStringLiteral("INDIRIZZO_UBI"));
  FieldBinder::bind(cbTipoUnita, t, QStringLiteral("TIPO_UNITA"));
  FieldBinder::bind(edSezione, t, QStringLiteral("SEZIONE"));
  FieldBinder::bind(edFoglio, t, QStringLiteral("FOGLIO"));
  FieldBinder::bind(edParticella, t, QStringLiteral("PARTICELLA"));
  FieldBinder::bind(edSubalterno, t, QStringLiteral("SUBALTERNO"));
  FieldBinder::bind(edEstPart, t, QStringLiteral("EST_PART"));
  FieldBinder::bind(cbTipoPart, t, QStringLiteral("TIPO_PART"));
  FieldBinder::bind(cbAssenzaCat, t, QStringLiteral("COD_ASSENZA_CAT"));
  FieldBinder::bind(edMesiFatt, t, QStringLiteral("MESI_FATT"));
  FieldBinder::bind(edKW, t, QStringLiteral("KW"));
  FieldBinder::bind(edConsumoAnnuo, t, QStringLiteral("CONSUMO_ANNUO"));
  // When the row changes, the holder display fields are refreshed only while the dialog is
  // visible, since FormShow calls showHolder itself when it opens.
  connect(&t, &platform::TableHandle::currentChanged, this, [this] {
    if (isVisible()) showHolder();
  });

  // Enter, and Delete in the municipalities.
  for (QWidget* w : findChildren<QWidget*>())
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
        qobject_cast<platform::ui::DateField*>(w) || qobject_cast<QAbstractButton*>(w))
      w->installEventFilter(this);
  // Starting size; the pages sit inside the scrollable wrapper added above.
  resize(840, 540);
}

QWidget* TdlgRichiesta::buildRichiedente() {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  v->addWidget(band(QStringLiteral("Titolare dell'Utenza"), page));
  auto* g = new QGridLayout();
  edCodFis = new QLineEdit(page);
  edCodFis->setObjectName(QStringLiteral("edCodFis"));
  // The length of 16 matches the longer of the two lengths autosearchRich accepts (11 or 16).
  platform::makeUpperCaseField(edCodFis, 16);
  edCodFis->setToolTip(
      QStringLiteral("Inserendo il Codice Fiscale o Partita IVA e premendo invio, viene effettuata una "
                     "ricerca in archivio."));
  findRichiedente = new QToolButton(page);
  findRichiedente->setObjectName(QStringLiteral("findRichiedente"));
  findRichiedente->setText(QStringLiteral("Seleziona da Elenco"));
  findRichiedente->setToolTip(
      QStringLiteral("<b>Anagrafica richiedenti</b><br>Apre una elenco dei soggetti in archivio "
                     "tra cui scegliere."));
  findRichiedente->setFocusPolicy(Qt::StrongFocus);
  connect(findRichiedente, &QToolButton::clicked, this, &TdlgRichiesta::findRichiedenteClick);
  // These read-only fields are filled by showHolder from the request's lookup columns, not by a
  // binder.
  lkRichCodfis = display(page);
  lkRichCodfis->setObjectName(QStringLiteral("lkRichCodfis"));
  cbComuneFiscale = comuneBox(page);
  cbComuneFiscale->setObjectName(QStringLiteral("cbComuneFiscale"));
  cbQualifica = codeBox(page, data::qualificaCodes());
  cbQualifica->setObjectName(QStringLiteral("cbQualifica"));

  g->addWidget(new QLabel(QStringLiteral("Codice fiscale del titolare:"), page), 0, 0);
  g->addWidget(edCodFis, 0, 1);
  g->addWidget(findRichiedente, 0, 2);
  // Row 1 holds the hint under the code field and, beside it, the code found for the holder.
  g->addWidget(new QLabel(QStringLiteral("INVIO per la ricerca automatica"), page), 1, 1);
  g->addWidget(lkRichCodfis, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Comune del domicilio fiscale:"), page), 2, 0);
  g->addWidget(cbComuneFiscale, 2, 1, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Qualifica del titolare dell'utenza::"), page), 3, 0);
  g->addWidget(cbQualifica, 3, 1, 1, 2);
  // Only the field column stretches, so the labels and the button keep their natural width.
  g->setColumnStretch(1, 1);
  v->addLayout(g);

  auto* persona = new QGroupBox(QStringLiteral("Persona fisica:"), page);
  auto* pg = new QGridLayout(persona);
  lkCognomeUt = display(persona);
  lkNomeUt = display(persona);
  lkCNascitaUt = display(persona);
  lkDNascita = display(persona);
  lkSessoUt = display(persona);
  lkCognomeUt->setObjectName(QStringLiteral("lkCognomeUt"));
  lkNomeUt->setObjectName(QStringLiteral("lkNomeUt"));
  lkCNascitaUt->setObjectName(QStringLiteral("lkCNascitaUt"));
  lkDNascita->setObjectName(QStringLiteral("lkDNascita"));
  lkSessoUt->setObjectName(QStringLiteral("lkSessoUt"));
  lkDNascita->setMaximumWidth(110);
  lkSessoUt->setMaximumWidth(40);
  pg->addWidget(lkCognomeUt, 0, 0);
  pg->addWidget(lkNomeUt, 0, 1);
  pg->addWidget(lkCNascitaUt, 1, 0);
  auto* row = new QHBoxLayout();
  row->addWidget(lkDNascita);
  row->addWidget(lkSessoUt);
  row->addStretch(1);
  pg->addLayout(row, 1, 1);
  v->addWidget(persona);

  auto* azienda = new QGroupBox(QStringLiteral("Persona non fisica:"), page);
  auto* ag = new QGridLayout(azienda);
  lkAzDenom = display(azienda);
  lkAzComune = display(azienda);
  lkAzDenom->setObjectName(QStringLiteral("lkAzDenom"));
  lkAzComune->setObjectName(QStringLiteral("lkAzComune"));
  ag->addWidget(lkAzDenom, 0, 0);
  ag->addWidget(lkAzComune, 1, 0);
  v->addWidget(azienda);
  v->addStretch(1);
  // The fields first: Enter in the code box goes on to the municipality, not to the button.
  setTabOrder(edCodFis, cbComuneFiscale);
  setTabOrder(cbComuneFiscale, cbQualifica);
  // The button comes last because Enter on cbQualifica jumps to the request page; only Tab reaches
  // findRichiedente.
  setTabOrder(cbQualifica, findRichiedente);
  return page;
}

// Layout for declarations up to 2010. FormShow enables only one of the two service groups,
// according to TIPO.
QWidget* TdlgRichiesta::buildRichiestaA() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("richiestaA"));
  auto* v = new QVBoxLayout(page);
  // The two service groups stand at the top; the fields common to both come first in the
  // tab order.
  auto* groups = new QHBoxLayout();
  gbEnergia = new QGroupBox(QStringLiteral("Energia Elettrica"), page);
  gbEnergia->setObjectName(QStringLiteral("gbEnergia"));
  auto* ef = new QFormLayout(gbEnergia);
  edCodUtente = textEdit(gbEnergia, 14);
  edCodUtente->setObjectName(QStringLiteral("edCodUtente"));
  // The digit count comes from transmission::cifreAmmesse, so the field never holds more digits
  // than that record column allows.
  edCodMerceologico = numberEdit(gbEnergia, transmission::cifreAmmesse("COD_MERCEOLOGICO"));
  edCodMerceologico->setObjectName(QStringLiteral("edCodMerceologico"));
  ef->addRow(QStringLiteral("Codice identificativo utenza:"), edCodUtente);
  ef->addRow(QStringLiteral("Codice merceologico:"), edCodMerceologico);
  gbIdricoGas = new QGroupBox(QStringLiteral("Risorse idriche - Gas"), page);
  gbIdricoGas->setObjectName(QStringLiteral("gbIdricoGas"));
  auto* gf = new QFormLayout(gbIdricoGas);
  edEstremiA = textEdit(gbIdricoGas, 30);
  edEstremiA->setObjectName(QStringLiteral("edEstremiA"));
  gf->addRow(QStringLiteral("Estremi del contratto:"), edEstremiA);
  groups->addWidget(gbEnergia, 1);
  groups->addWidget(gbIdricoGas, 1);
  v->addLayout(groups);

  v->addWidget(band(QStringLiteral("Identificazione dell'Utenza"), page));
  auto* f = new QFormLayout();
  deAttivazioneA = dateEdit(page);
  deAttivazioneA->setObjectName(QStringLiteral("deAttivazioneA"));
  // The code list is chosen by year: 2010 here and 2011 in buildRichiestaB.
  cbTipologiaA = codeBox(page, data::tipologiaCodes(2010));
  cbTipologiaA->setObjectName(QStringLiteral("cbTipologiaA"));
  cbComuneAmm = comuneBox(page);
  cbComuneAmm->setObjectName(QStringLiteral("cbComuneAmm"));
  cbComuneCatA = comuneBox(page);
  cbComuneCatA->setObjectName(QStringLiteral("cbComuneCatA"));
  edIndirizzoA = textEdit(page, 35);
  edIndirizzoA->setObjectName(QStringLiteral("edIndirizzoA"));
  f->addRow(QStringLiteral("Data attivazione"), deAttivazioneA);
  f->addRow(QStringLiteral("Tipologia di utenza:"), cbTipologiaA);
  f->addRow(QStringLiteral("Comune amministrativo di ubicazione utenza:"), cbComuneAmm);
  f->addRow(QStringLiteral("Comune catastale di ubicazione utenza:"), cbComuneCatA);
  f->addRow(QStringLiteral("Indirizzo ubicazione utenza:"), edIndirizzoA);
  v->addLayout(f);
  v->addStretch(1);
  setTabOrder(deAttivazioneA, cbTipologiaA);
  setTabOrder(cbTipologiaA, cbComuneAmm);
  setTabOrder(cbComuneAmm, cbComuneCatA);
  setTabOrder(cbComuneCatA, edIndirizzoA);
  // The service fields come after the address in the tab order. Enter on edIndirizzoA jumps to the
  // cadastral page, so these fields are reached with Tab or the mouse.
  setTabOrder(edIndirizzoA, edCodUtente);
  setTabOrder(edCodUtente, edCodMerceologico);
  setTabOrder(edCodMerceologico, edEstremiA);
  return page;
}

// Layout for declarations after 2010. Enter here has no page jump, so Enter on edIndirizzoB just
// moves to the next field.
QWidget* TdlgRichiesta::buildRichiestaB() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("richiestaB"));
  auto* v = new QVBoxLayout(page);
  v->addWidget(band(QStringLiteral("Identificazione dell'Utenza"), page));
  auto* f = new QFormLayout();
  edEstremiB = textEdit(page, 30);
  edEstremiB->setObjectName(QStringLiteral("edEstremiB"));
  cbTipologiaB = codeBox(page, data::tipologiaCodes(2011));
  cbTipologiaB->setObjectName(QStringLiteral("cbTipologiaB"));
  cbTipoContratto = codeBox(page, data::tipoContrattoCodes());
  cbTipoContratto->setObjectName(QStringLiteral("cbTipoContratto"));
  deAttivazioneB = dateEdit(page);
  deAttivazioneB->setObjectName(QStringLiteral("deAttivazioneB"));
  cbComuneCatB = comuneBox(page);
  cbComuneCatB->setObjectName(QStringLiteral("cbComuneCatB"));
  edIndirizzoB = textEdit(page, 35);
  edIndirizzoB->setObjectName(QStringLiteral("edIndirizzoB"));
  f->addRow(QStringLiteral("Estremi del contratto:"), edEstremiB);
  f->addRow(QStringLiteral("Tipologia di utenza:"), cbTipologiaB);
  f->addRow(QStringLiteral("tipo contratto:"), cbTipoContratto);
  f->addRow(QStringLiteral("Data attivazione"), deAttivazioneB);
  f->addRow(QStringLiteral("Comune catastale di ubicazione utenza:"), cbComuneCatB);
  f->addRow(QStringLiteral("Indirizzo ubicazione utenza:"), edIndirizzoB);
  v->addLayout(f);
  v->addStretch(1);
  setTabOrder(edEstremiB, cbTipologiaB);
  setTabOrder(cbTipologiaB, cbTipoContratto);
  setTabOrder(cbTipoContratto, deAttivazioneB);
  setTabOrder(deAttivazioneB, cbComuneCatB);
  setTabOrder(cbComuneCatB, edIndirizzoB);
  return page;
}

QWidget* TdlgRichiesta::buildCatastale() {
  auto* page = new QWidget(this);
  auto* v = new QVBoxLayout(page);
  v->addWidget(band(QStringLiteral("Identificativo catastale ubicazione utenza"), page));
  auto* g = new QGridLayout();
  cbTipoUnita = codeBox(page, data::tipoUnitaCodes());
  cbTipoUnita->setMinimumContentsLength(10);
  cbTipoUnita->setObjectName(QStringLiteral("cbTipoUnita"));
  edSezione = textEdit(page, 3);
  // Upper-case entry with the same 3-character cap that textEdit set.
  platform::makeUpperCaseField(edSezione, 3);
  edSezione->setMaximumWidth(60);
  edSezione->setObjectName(QStringLiteral("edSezione"));
  edFoglio = numberEdit(page, transmission::cifreAmmesse("FOGLIO"));
  edFoglio->setObjectName(QStringLiteral("edFoglio"));
  edParticella = numberEdit(page, transmission::cifreAmmesse("PARTICELLA"));
  edParticella->setObjectName(QStringLiteral("edParticella"));
  edSubalterno = numberEdit(page, transmission::cifreAmmesse("SUBALTERNO"));
  edSubalterno->setObjectName(QStringLiteral("edSubalterno"));
  edEstPart = numberEdit(page, transmission::cifreAmmesse("EST_PART"));
  edEstPart->setObjectName(QStringLiteral("edEstPart"));
  cbTipoPart = codeBox(page, data::tipoPartCodes());
  cbTipoPart->setMinimumContentsLength(10);
  cbTipoPart->setObjectName(QStringLiteral("cbTipoPart"));
  // Each pair becomes a column, with the label in row 0 and the field in row 1. The fields in
  // between also form one tab chain, in this order.
  const QList<QPair<QString, QWidget*>> cells = {
      {"Tipologia Unità", cbTipoUnita}, {"Sezione:", edSezione}, {"Foglio:", edFoglio},
      {"Particella:", edParticella},    {"Sub.:", edSubalterno}, {"Estensione particella:", edEstPart},
      {"Tipo particella:", cbTipoPart}};
  for (int i = 0; i < cells.size(); ++i) {
    auto* label = new QLabel(cells[i].first, page);
    g->addWidget(label, 0, i);
    g->addWidget(cells[i].second, 1, i);
  }
  // With 7 cells, the empty column 7 takes the extra width, so the fields stay packed to the left.
  g->setColumnStretch(cells.size(), 1);
  v->addLayout(g);
  v->addWidget(new QLabel(QStringLiteral("(*) Solo per i comuni che utilizzano il sistema tavolare."), page));
  v->addSpacing(8);
  v->addWidget(new QLabel(
      QStringLiteral("Nel caso i dati catastali siano assenti indicare il motivo qui sotto:"), page));
  cbAssenzaCat = codeBox(page, data::assenzaCatCodes());
  cbAssenzaCat->setObjectName(QStringLiteral("cbAssenzaCat"));
  v->addWidget(cbAssenzaCat);
  v->addStretch(1);
  lbNota = new QLabel(page);
  lbNota->setObjectName(QStringLiteral("lbNota"));
  lbNota->setWordWrap(true);
  lbNota->setTextFormat(Qt::RichText);
  // Template used twice below to highlight parts of the note in bold coloured text.
  const QString accent = QStringLiteral("<b><font color=\"#FF8040\">%1</font></b>");
  lbNota->setText(
      QStringLiteral("<p><b>IMPORTANTE!</b></p><p>Le comunicazioni che hanno ad oggetto") +
      accent.arg(QStringLiteral(" i contratti stipulati a decorrere dal 1° aprile 2005")) +
      QStringLiteral(
          ", devono contenere anche i dati catastali, come definiti nel provvedimento del 16 marzo 2005 del "
          "Direttore dell'Agenzia delle entrate e del Direttore dell'Agenzia del territorio, identificativi "
          "degli immobili presso cui sono attivate le utenze.</p><p>Per i contratti gia' in essere alla "
          "predetta data del 1° aprile 2005, i dati catastali degli immobili sono trasmessi dai soggetti "
          "obbligati alle comunicazioni solo in occasione del ") +
      accent.arg(QStringLiteral("rinnovo ovvero della modificazione del contratto")) +
      QStringLiteral(" stesso.</p>"));
  v->addWidget(lbNota);
  // The tab chain runs through the cells and ends on cbAssenzaCat, where Enter jumps to the
  // consumption page.
  for (int i = 0; i + 1 < cells.size(); ++i) setTabOrder(cells[i].second, cells[i + 1].second);
  setTabOrder(cbTipoPart, cbAssenzaCat);
  return page;
}

QWidget* TdlgRichiesta::buildConsumi() {
  // One set of fields for both layouts: only the consumption label and whether the
  // consumption can be typed differ, and FormShow sets them.
  pcConsumi = new QStackedWidget(this);
  // pcConsumi holds only this page; FormShow still sets index 0 each time.
  auto* page = new QWidget(pcConsumi);
  auto* f = new QFormLayout(page);
  edMesiFatt = new QLineEdit(page);
  edMesiFatt->setObjectName(QStringLiteral("edMesiFatt"));
  // The number of billing months is limited to 0 to 12, with at most two characters.
  edMesiFatt->setValidator(new QIntValidator(0, 12, edMesiFatt));
  edMesiFatt->setMaxLength(2);
  edMesiFatt->setMaximumWidth(60);
  edMesiFatt->setAlignment(Qt::AlignRight);
  lbConsumo = new QLabel(QStringLiteral("KWh fatturati:"), page);
  lbConsumo->setObjectName(QStringLiteral("lbConsumo"));
  // The file has no sign for the consumption, in any layout.
  edKW = numberEdit(page, transmission::cifreAmmesse("KW"));
  edKW->setObjectName(QStringLiteral("edKW"));
  // Only the amount may be negative: passing true allows a leading minus and one more character.
  edConsumoAnnuo = numberEdit(page, transmission::cifreAmmesse("CONSUMO_ANNUO"), true);
  edConsumoAnnuo->setObjectName(QStringLiteral("edConsumoAnnuo"));
  f->addRow(QStringLiteral("Numero dei mesi di fatturazione:"), edMesiFatt);
  // FormShow changes this label by year and service type, and also decides whether edKW is
  // enabled.
  f->addRow(lbConsumo, edKW);
  auto* amount = new QHBoxLayout();
  amount->addWidget(edConsumoAnnuo);
  amount->addWidget(new QLabel(QStringLiteral("In euro parte intera"), page));
  amount->addStretch(1);
  f->addRow(QStringLiteral("Importo fatturato al netto dell'IVA:"), amount);
  pcConsumi->addWidget(page);
  setTabOrder(edMesiFatt, edKW);
  setTabOrder(edKW, edConsumoAnnuo);
  return pcConsumi;
}

// FormShow runs before each modal run, so the layout, bindings, shortcuts and reset match the
// current declaration; a plain show() would skip all of this.
int TdlgRichiesta::exec() {
  FormShow();
  return QDialog::exec();
}

void TdlgRichiesta::FormShow() {
  // Cleared so that reject and closeEvent prompt and cancel again in this session after an earlier
  // one closed the dialog.
  closing_ = false;
  // Municipalities are bound once, at the first opening where ttCOMUNI is active. If the table is
  // inactive, the boxes stay empty and binding is tried again at the next exec.
  if (cbComuneFiscale->count() == 0 && dm_.ttCOMUNI.active()) {
    platform::TableHandle& t = dm_.ttRICHIESTE;
    // The two layouts' cadastral municipality boxes share ID_COMUNE_CAT.
    for (auto [box, field] :
         {std::pair{cbComuneFiscale, "ID_COMUNE_FISCALE"}, std::pair{cbComuneAmm, "ID_COMUNE_AMM"},
          std::pair{cbComuneCatA, "ID_COMUNE_CAT"}, std::pair{cbComuneCatB, "ID_COMUNE_CAT"}})
      platform::FieldBinder::bindComune(box, dm_.ttCOMUNI, t, QLatin1String(field));
  }
  // ANNO and TIPO are read from the current declaration row; ee is true only when TIPO equals
  // data::kEE.
  const int anno = dm_.ttDENUNCE.integer(QStringLiteral("ANNO"));
  const bool ee = dm_.ttDENUNCE.text(QStringLiteral("TIPO")) == data::kEE;
  // ANNO 2011 selects layout B and ANNO 2010 selects layout A. A row without a year reads as 0
  // here only if integer returns 0, and then it falls into A.
  if (anno > 2010) {
    pcRichiesta->setCurrentIndex(1);
    const QString field = ee ? QStringLiteral("COD_UTENTE") : QStringLiteral("ESTREMI_CONTRATTO");
    // The previous binder is removed first, so edEstremiB is never tied to two columns when TIPO
    // differs between openings. On the first call it is null and delete does nothing.
    delete contractBinder_;
    contractBinder_ = platform::FieldBinder::bind(edEstremiB, dm_.ttRICHIESTE, field);
    // Never more than the field keeps: what is typed is what is stored.
    edEstremiB->setMaxLength(qMin(30, dm_.ttRICHIESTE.fieldDef(field).size));
    lbConsumo->setText(ee ? QStringLiteral("Consumo fatturato in Kw:")
                          : QStringLiteral("Consumo fatturato in mc:"));
    edKW->setEnabled(true);
  } else {
    pcRichiesta->setCurrentIndex(0);
    // Exactly one service group is enabled, and edKW follows the energy group.
    gbEnergia->setEnabled(ee);
    gbIdricoGas->setEnabled(!gbEnergia->isEnabled());
    lbConsumo->setText(QStringLiteral("KWh fatturati:"));
    edKW->setEnabled(gbEnergia->isEnabled());
  }
  // The calendar of an empty activation date opens in the declaration's year.
  for (platform::ui::DateField* d : {deAttivazioneA, deAttivazioneB}) {
    d->setToday(dm_.today());
    // The reference date is the first of today's month in the declaration's year: ANNO 2009 in
    // March gives 1 March 2009. ANNO 0 gives an invalid date.
    d->setReferenceDate(anno > 0 ? QDate(anno, qMin(dm_.today().month(), 12), 1) : QDate());
  }
  pcConsumi->setCurrentIndex(0);
  // showHolder runs before ResetRichiesta, which clears typed_, so nothing done while opening
  // counts as typed.
  showHolder();
  ResetRichiesta();
}

// Used when the dialog opens and after "Salva e continua". edCodFis has no binder, so clearing it
// leaves the record untouched. settingPage_ keeps the tab-change handler from running showPage a
// second time.
void TdlgRichiesta::ResetRichiesta() {
  typed_ = false;
  edCodFis->clear();
  settingPage_ = true;
  pagine->setCurrentIndex(kRichiedente);
  settingPage_ = false;
  edCodFis->setFocus();
}

void TdlgRichiesta::assignKeys() {
  // The keys are added to the tooltips as a line of their own.
  const QList<QPair<QToolButton*, QKeySequence>> keys = {
      {bSalvaEsci, QKeySequence(Qt::CTRL | Qt::Key_S)},
      {bSalvaCont, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
  };
  // The tooltip is read before giveShortcut and written back with the key appended, so the result
  // is the earlier text plus the key line.
  for (const auto& [button, key] : keys) {
    const QString tip = button->toolTip();
    platform::giveShortcut(button, key);
    button->setToolTip(tip + QStringLiteral("\n(%1)").arg(key.toString(QKeySequence::NativeText)));
  }
  // Esc needs no shortcut: QDialog turns it into reject(), which this class handles.
  bAnnulla->setToolTip(bAnnulla->toolTip() + QStringLiteral("\n(Esc)"));
  // A page chosen by a click on its tab or by Ctrl+1 ... Ctrl+4 gets the cursor on its
  // first field, so that what is typed next goes there.
  for (int page = 0; page < pagine->count(); ++page) {
    // The key is Ctrl plus the tab's digit: page 0 gets Ctrl+1 and page 3 gets Ctrl+4.
    const QKeySequence key(Qt::CTRL | (Qt::Key_1 + page));
    auto* shortcut = new QShortcut(key, this);
    connect(shortcut, &QShortcut::activated, this, [this, page] { showPage(page); });
    pagine->setTabToolTip(page, key.toString(QKeySequence::NativeText));
  }
  // showPage and ResetRichiesta change the tab themselves with settingPage_ set. The guard keeps
  // this handler from running again for those changes, and from running at all while the dialog is
  // hidden.
  connect(pagine, &QTabWidget::currentChanged, this, [this](int page) {
    if (!isVisible() || settingPage_) return;
    showPage(page);
  });
  // Whatever the operator types into the request, for the question before Esc throws it away.
  connect(&dm_.ttRICHIESTE, &platform::TableHandle::fieldChanged, this, [this](const QString& field) {
    // Any change to a named request field while the dialog is visible marks the request as typed.
    // Only FormShow, through ResetRichiesta, clears the mark.
    if (isVisible() && !field.isEmpty()) typed_ = true;
  });
}

// The lookup columns have the same names as the widgets they fill. When the table is inactive
// every field is cleared, and an invalid birth date shows as empty.
void TdlgRichiesta::showHolder() {
  platform::TableHandle& t = dm_.ttRICHIESTE;
  auto text = [&t](const char* field) { return t.active() ? t.text(QLatin1String(field)) : QString(); };
  lkRichCodfis->setText(text("lkRichCodfis"));
  lkCognomeUt->setText(text("lkCognomeUt"));
  lkNomeUt->setText(text("lkNomeUt"));
  lkCNascitaUt->setText(text("lkCNascitaUt"));
  const QDate nascita = t.active() ? t.date(QStringLiteral("lkDNascita")) : QDate();
  lkDNascita->setText(nascita.isValid() ? nascita.toString(QStringLiteral("dd/MM/yyyy")) : QString());
  lkSessoUt->setText(text("lkSessoUt"));
  lkAzDenom->setText(text("lkAzDenom"));
  lkAzComune->setText(text("lkAzComune"));
}

// The check uses the trimmed length, so "ABC" (3) is rejected with a popup. locate searches for
// the untrimmed text. When no holder matches, NewRichiedente is asked to create one; on success,
// the id is read from whichever row ttRICHIEDENTI is on afterwards.
bool TdlgRichiesta::autosearchRich() {
  const QString typed = edCodFis->text();
  const int length = int(typed.trimmed().size());
  if (length != 11 && length != 16) {
    op_.popup(QStringLiteral("Il Codice Fiscale del Richiedente inserito non è valido"));
    return false;
  }
  if (dm_.ttRICHIEDENTI.locate({QStringLiteral("PERS_CF")}, {typed})) {
    dm_.ttRICHIESTE.setValue(QStringLiteral("ID_RICHIEDENTE"),
                             dm_.ttRICHIEDENTI.integer(QStringLiteral("ID_RICHIEDENTE")));
    return true;
  }
  if (!registry::Anagrafe(dm_).NewRichiedente(typed)) return false;
  dm_.ttRICHIESTE.setValue(QStringLiteral("ID_RICHIEDENTE"),
                           dm_.ttRICHIEDENTI.integer(QStringLiteral("ID_RICHIEDENTE")));
  return true;
}

// Only a SelId above 0 is written to ID_RICHIEDENTE; otherwise the record is left as it was.
void TdlgRichiesta::findRichiedenteClick() {
  registry::Anagrafe(dm_).ShowSeleziona(QStringLiteral("R"));
  if (dm_.SelId > 0) dm_.ttRICHIESTE.setValue(QStringLiteral("ID_RICHIEDENTE"), dm_.SelId);
}

// The page is set with settingPage_ raised so the tab handler does not run this again. Focus then
// goes to the page's first field; on the request page that depends on the layout shown.
void TdlgRichiesta::showPage(int page) {
  settingPage_ = true;
  pagine->setCurrentIndex(page);
  settingPage_ = false;
  QWidget* first = nullptr;
  switch (page) {
    case kRichiesta:
      first = pcRichiesta->currentIndex() == 1 ? static_cast<QWidget*>(edEstremiB) : deAttivazioneA;
      break;
    case kCatastale:
      first = cbTipoUnita;
      break;
    case kConsumi:
      first = edMesiFatt;
      break;
    default:
      first = edCodFis;
  }
  first->setFocus();
}

// Enter on edCodFis runs the holder lookup and keeps the cursor there on failure; on success,
// focus moves to the next field in the tab order. cbQualifica, edIndirizzoA and cbAssenzaCat end
// their pages, so Enter on them opens the next page. An EngineError raised by the lookup is
// reported and the focus stays.
bool TdlgRichiesta::JvEnterAsTab1HandleEnter(QWidget* field) {
  try {
    if (field == edCodFis) {
      if (!autosearchRich()) {
        edCodFis->setFocus();
        return false;
      }
    } else if (field == cbQualifica) {
      showPage(kRichiesta);
      return true;
    } else if (field == edIndirizzoA) {
      showPage(kCatastale);
      return true;
    } else if (field == cbAssenzaCat) {
      showPage(kConsumi);
      return true;
    }
  } catch (const platform::EngineError& e) {
    op_.error(QStringLiteral("VELARO"), e.message());
    return false;
  }
  focusNextChild();
  return true;
}

bool TdlgRichiesta::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // The keypad modifier is ignored, so both Enter keys count, while Shift, Ctrl and Alt make the
    // key pass through.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (enter && plain) {
      // A focused button is clicked on Enter instead of moving on.
      if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
        button->click();
        return true;
      }
      // While a combo's list is open, Enter goes to the combo so it can pick the highlighted item.
      if (auto* box = qobject_cast<QComboBox*>(watched); box && box->view()->isVisible()) return false;
      // A date moves on only once it is read; a wrong one is told at the field.
      if (auto* date = qobject_cast<platform::ui::DateField*>(watched); date && !date->commit()) return true;
      // Every other watched field moves on through JvEnterAsTab1HandleEnter, and the key is
      // consumed.
      JvEnterAsTab1HandleEnter(static_cast<QWidget*>(watched));
      return true;
    }
    if (key->key() == Qt::Key_Delete && plain) {
      auto* box = qobject_cast<QComboBox*>(watched);
      if (box &&
          (box == cbComuneFiscale || box == cbComuneAmm || box == cbComuneCatA || box == cbComuneCatB)) {
        // Delete on a municipality box moves it back to its first item; on other widgets the key
        // passes through.
        box->setCurrentIndex(0);
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Builds the detail record the transmission code would write for this request and returns its
// rejections as messages. The holder row is read from RICHIEDENTI by id, and the municipalities
// are looked up by id through one prepared statement.
QStringList TdlgRichiesta::rifiutiDelTracciato(const data::Richiesta& richiesta,
                                               const data::Denuncia& denuncia) const {
  transmission::DettaglioInput input;
  input.serviceCode = denuncia.TIPO;
  input.richiesta = richiesta;
  platform::Statement p =
      dm_.Database1.prepare(QStringLiteral("SELECT * FROM RICHIEDENTI WHERE ID_RICHIEDENTE = :id"));
  p.bind(QStringLiteral("id"), richiesta.ID_RICHIEDENTE);
  if (p.step()) {
    data::StatementReader row(p);
    input.richiedente = data::readRichiedente(row);
  }
  platform::Statement c =
      dm_.Database1.prepare(QStringLiteral("SELECT CODICE, NOME, PROV, CAP, ID FROM COMUNI WHERE ID = :id"));
  // The statement is reset before each bind so one prepared query serves every id; an id with no
  // row gives an empty optional.
  input.comuni = transmission::lookupComuni(richiesta, input.richiedente, [&c](int id) {
    c.reset();
    c.bind(QStringLiteral("id"), id);
    std::optional<data::Comune> found;
    if (c.step())
      found = data::Comune{c.columnText(0), c.columnText(1), c.columnText(2), c.columnText(3), id};
    return found;
  });
  QStringList out;
  const transmission::BuildResult built =
      transmission::buildDettaglio(transmission::layoutForYear(denuncia.ANNO), input);
  // A municipality not chosen is in the list already, as missing.
  const QHash<QString, int> riferimenti = {{QStringLiteral("ID_COMUNE_FISCALE"), richiesta.ID_COMUNE_FISCALE},
                                           {QStringLiteral("ID_COMUNE_AMM"), richiesta.ID_COMUNE_AMM},
                                           {QStringLiteral("ID_COMUNE_CAT"), richiesta.ID_COMUNE_CAT}};
  // A rejection is kept if it concerns the holder or any column other than the three ids (value
  // -1), or if that id is set. For example, ID_COMUNE_AMM = 0 drops its rejection, while one on
  // FOGLIO is always kept.
  for (const transmission::Rifiuto& r : built.rifiuti)
    if (r.richiedente || riferimenti.value(r.colonna, -1) != 0) {
      // The dialog is the request: its name would say nothing.
      QString motivo = r.motivo;
      // Only the first letter is raised; the rest of the reason is kept as built.
      if (!motivo.isEmpty()) motivo[0] = motivo[0].toUpper();
      out << motivo;
    }
  return out;
}

bool TdlgRichiesta::ValidateRichiesta() {
  // A date still being typed is read first (a command's key leaves the focus in it).
  if (auto* date = qobject_cast<platform::ui::DateField*>(QApplication::focusWidget());
      date && isAncestorOf(date))
    date->commit();
  // The binders store every keystroke: what is on screen is in the record already.
  data::VariantReader requestRow([this](const char* f) { return dm_.ttRICHIESTE.value(QLatin1String(f)); });
  // Both structures are read from the live records through the same readers used for stored rows.
  data::VariantReader declarationRow([this](const char* f) { return dm_.ttDENUNCE.value(QLatin1String(f)); });
  const data::Richiesta richiesta = data::readRichiesta(requestRow);
  const data::Denuncia denuncia = data::readDenuncia(declarationRow);
  std::optional<data::Richiedente> titolare;
  // The holder counts as present only with an id above 0, and only the id is filled in.
  if (richiesta.ID_RICHIEDENTE > 0) {
    titolare.emplace();
    titolare->ID_RICHIEDENTE = richiesta.ID_RICHIEDENTE;
  }
  QStringList problemi = data::problemiRichiesta(richiesta, denuncia, titolare);
  // What the file could not hold, as the writer and the check before sending say it.
  if (titolare) problemi << rifiutiDelTracciato(richiesta, denuncia);
  // With no problems, the record is saved without asking.
  if (problemi.isEmpty()) return true;
  // Without a holder the save is refused outright; the operator is not offered the option of
  // saving anyway.
  if (!titolare) {
    op_.popup(QStringLiteral("I seguenti campi sono stati omessi o sono errati:\rTitolare\r"));
    return false;
  }
  op_.popup(QStringLiteral("I seguenti campi sono stati omessi o sono errati:<BR>") +
            data::elencoProblemi(problemi));
  // With a holder, the operator may save anyway: Yes is the default answer and returns true.
  return op_.message(
             QStringLiteral("Avviso"),
             QStringLiteral("Scegliendo SI i dati saranno comunque salvati. Si ricorda però che l'eventuale "
                            "omissione di dati obbligatori potrebbe comunque portare a problemi in fase di "
                            "creazione del file di trasmissione"),
             platform::Icon::Warning, platform::Yes | platform::No, platform::Yes) == platform::Yes;
}

bool TdlgRichiesta::save() {
  // Validation comes first, so its dialogs never appear under the busy cursor.
  if (!ValidateRichiesta()) return false;
  platform::BusyCursor busy(op_);
  try {
    if (!dm_.ttRICHIESTE.post()) return false;
  } catch (const platform::EngineError& e) {
    // The busy cursor is released before the error dialog opens.
    busy.release();
    op_.error(QStringLiteral("VELARO"), e.message());
    return false;
  }
  return true;
}

// closing_ is set before done, so reject and closeEvent neither prompt nor cancel again during
// this session.
void TdlgRichiesta::bSalvaEsciClick() {
  if (!save()) return;
  closing_ = true;
  done(QDialog::Accepted);
}

// After a successful post, a new row is appended and the dialog is reset for the next request. If
// append fails, the error is shown and the dialog closes.
void TdlgRichiesta::bSalvaContClick() {
  if (!save()) return;
  platform::BusyCursor busy(op_);
  try {
    dm_.ttRICHIESTE.append();
  } catch (const platform::EngineError& e) {
    busy.release();
    op_.error(QStringLiteral("VELARO"), e.message());
    closing_ = true;
    done(QDialog::Accepted);
    return;
  }
  ResetRichiesta();
}

// Only a pending insert or edit is cancelled; a browsed record is left as it is. Every exit shown
// in this class ends with done(QDialog::Accepted).
void TdlgRichiesta::bAnnullaClick() {
  platform::BusyCursor busy(op_);
  const auto state = dm_.ttRICHIESTE.state();
  if (state == platform::TableHandle::State::Insert || state == platform::TableHandle::State::Edit)
    dm_.ttRICHIESTE.cancel();
  closing_ = true;
  done(QDialog::Accepted);
}

// Esc ends here. Once closing_ is set it does nothing; with typed changes, refusing the question
// keeps the dialog open.
void TdlgRichiesta::reject() {
  if (closing_) return;
  // Esc with something typed asks before throwing it away.
  if (typed_ && !platform::confirmDiscard(op_)) return;
  bAnnullaClick();
}

// Closing the window follows the same rule as Esc. If a button already closed the dialog, the
// event is simply accepted.
void TdlgRichiesta::closeEvent(QCloseEvent* event) {
  if (!closing_ && typed_ && !platform::confirmDiscard(op_)) {
    event->ignore();
    return;
  }
  if (!closing_) bAnnullaClick();
  event->accept();
}
