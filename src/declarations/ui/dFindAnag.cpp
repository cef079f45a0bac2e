/*
 * A search of one declaration's requests by the holder, in person mode by surname and name and in
 * company mode by company name. The two check boxes act as one switch, and setPersona rebuilds the
 * QueryModel over dm_.QRSearch with that mode's columns. bCercaClick builds the SQL, binds
 * upper-cased prefixes and IdDenuncia, and opens QRSearch; the grid is attached only when rows
 * came back. bGoClick stores the chosen row's ID_RICHIESTA in IdRichiesta and accepts.
 * FindRichiesta sets IdDenuncia before exec and closes QRSearch after it.
 */
#include "declarations/ui/dFindAnag.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "data/Datamodule.h"
#include "platform/Operator.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/QueryModel.h"

TdlgFindAnag::TdlgFindAnag(Tdm& dm, platform::Operator& op, QWidget* parent)
    : QDialog(parent), dm_(dm), op_(op) {
  setObjectName(QStringLiteral("dlgFindAnag"));
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  auto* page = new QWidget(tabs);
  auto* g = new QGridLayout(page);
  lbCogn = new QLabel(QStringLiteral("Cognome"), page);
  lbCogn->setObjectName(QStringLiteral("lbCogn"));
  edCogn = new QLineEdit(page);
  edCogn->setObjectName(QStringLiteral("edCogn"));
  edCogn->setValidator(new platform::UpperCaseValidator(edCogn));
  lbNome = new QLabel(QStringLiteral("Nome:"), page);
  edNome = new QLineEdit(page);
  edNome->setObjectName(QStringLiteral("edNome"));
  edNome->setValidator(new platform::UpperCaseValidator(edNome));
  cbPF = new QCheckBox(QStringLiteral("Persona fisica"), page);
  cbPF->setObjectName(QStringLiteral("cbPF"));
  cbAZ = new QCheckBox(QStringLiteral("Azienda"), page);
  cbAZ->setObjectName(QStringLiteral("cbAZ"));
  bCerca = new QPushButton(QStringLiteral("Cerca"), page);
  bCerca->setObjectName(QStringLiteral("bCerca"));
  bReset = new QPushButton(QStringLiteral("Re-imposta ricerca"), page);
  bReset->setObjectName(QStringLiteral("bReset"));
  bGo = new QPushButton(QStringLiteral("Vai alla richiesta selezionata"), page);
  bGo->setObjectName(QStringLiteral("bGo"));
  // With autoDefault off, Enter in a line edit runs only its returnPressed handler and presses no
  // button as well.
  for (QPushButton* b : {bCerca, bReset, bGo}) b->setAutoDefault(false);
  g->addWidget(lbCogn, 0, 0);
  g->addWidget(edCogn, 0, 1);
  g->addWidget(cbPF, 0, 2);
  g->addWidget(lbNome, 1, 0);
  g->addWidget(edNome, 1, 1);
  g->addWidget(cbAZ, 1, 2);
  g->addWidget(
      new QLabel(QStringLiteral("Inserire Cognome oppure Nome (anche parzialmente), selezionare un \n"
                                "elemento del risultato della ricerca e fare clic sul pulsante CERCA"),
                 page),
      2, 0, 1, 3);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(bCerca);
  buttons->addWidget(bReset);
  buttons->addStretch(1);
  buttons->addWidget(bGo);
  g->addLayout(buttons, 3, 0, 1, 3);
  g->setColumnStretch(1, 1);
  tabs->addTab(page, QStringLiteral("Cerca"));
  layout->addWidget(tabs);

  gd1 = new QTableView(this);
  gd1->setObjectName(QStringLiteral("gd1"));
  gd1->setSelectionBehavior(QAbstractItemView::SelectRows);
  gd1->setSelectionMode(QAbstractItemView::SingleSelection);
  gd1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gd1->verticalHeader()->hide();
  gd1->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(gd1, 1);

  // bCerca and bReset follow the text on every keystroke.
  connect(edCogn, &QLineEdit::textChanged, this, &TdlgFindAnag::updateButtons);
  connect(edNome, &QLineEdit::textChanged, this, &TdlgFindAnag::updateButtons);
  connect(edCogn, &QLineEdit::returnPressed, this, [this] {
    if (bCerca->isEnabled()) bCercaClick();
  });
  connect(edNome, &QLineEdit::returnPressed, this, [this] {
    if (bCerca->isEnabled()) bCercaClick();
  });
  connect(bCerca, &QPushButton::clicked, this, &TdlgFindAnag::bCercaClick);
  connect(bReset, &QPushButton::clicked, this, &TdlgFindAnag::bResetClick);
  connect(bGo, &QPushButton::clicked, this, &TdlgFindAnag::bGoClick);
  connect(gd1, &QTableView::doubleClicked, this, [this] {
    if (bGo->isEnabled()) bGoClick();
  });
  platform::onEnter(gd1, [this] {
    if (bGo->isEnabled()) bGoClick();
  });
  // Unticking one box ticks the other through setPersona, so exactly one is ticked. For example,
  // unticking "Persona fisica" calls setPersona(false), which ticks "Azienda".
  connect(cbPF, &QCheckBox::toggled, this, [this](bool on) { setPersona(on); });
  connect(cbAZ, &QCheckBox::toggled, this, [this](bool on) { setPersona(!on); });

  // gd1 has no model yet, so setPersona leaves the grid detached. bResetClick then clears the
  // fields and sets IdRichiesta to 0.
  setPersona(true);
  bResetClick();
  resize(640, 460);
}

// The boxes' signals are blocked, so setChecked does not call back into setPersona. Whether the
// grid showed results is read before the delete, because afterwards the view holds no model. A
// switch then reattaches the new model to the same open query.
void TdlgFindAnag::setPersona(bool persona) {
  const QSignalBlocker a(cbPF), b(cbAZ);
  cbPF->setChecked(persona);
  cbAZ->setChecked(!persona);
  lbCogn->setText(persona ? QStringLiteral("Cognome") : QStringLiteral("Denominazione"));
  lbNome->setVisible(persona);
  edNome->setVisible(persona);
  const bool attached = gd1->model() != nullptr;
  delete model_;
  model_ = new platform::QueryModel(
      dm_.QRSearch,
      {{persona ? "PERS_COGNOME" : "AZ_DENOMINAZIONE", persona ? "Cognome" : "Denominazione"},
       {"PERS_NOME", "Nome"},
       {"PERS_CF", "Codice fiscale"},
       {"INDIRIZZO_UBI", "Indirizzo immobile"}},
      this);
  if (attached) attachGrid(true);
}

void TdlgFindAnag::attachGrid(bool attach) {
  gd1->setModel(attach ? model_ : nullptr);
  if (attach) {
    model_->reset();
    // Column 1 is PERS_NOME, hidden in company mode.
    gd1->setColumnHidden(1, !cbPF->isChecked());
    gd1->resizeColumnsToContents();
    // The first row is selected so that "Vai", a double-click or Enter acts at once.
    if (model_->rowCount() > 0) gd1->selectRow(0);
  }
}

void TdlgFindAnag::updateButtons() {
  const bool any = !edCogn->text().trimmed().isEmpty() || !edNome->text().trimmed().isEmpty();
  bCerca->setEnabled(any);
  bReset->setEnabled(bCerca->isEnabled());
  // bGo depends on the query having rows, not on a selection in the grid.
  bGo->setEnabled(dm_.QRSearch.active() && dm_.QRSearch.recordCount() > 0);
}

void TdlgFindAnag::bResetClick() {
  edCogn->clear();
  edNome->clear();
  dm_.QRSearch.close();
  attachGrid(false);
  updateButtons();
  IdRichiesta = 0;
}

void TdlgFindAnag::bCercaClick() {
  const bool persona = cbPF->isChecked();
  dm_.QRSearch.close();
  dm_.QRSearch.setKeepRows(true);
  QStringList sql{QStringLiteral("Select R.*,A.* From Richieste R"),
                  QStringLiteral("left outer join Richiedenti A on(R.ID_RICHIEDENTE=A.ID_RICHIEDENTE)")};
  // Each bound value is a LIKE prefix compared with UPPER on the column, so "ros" becomes "ROS%"
  // and matches ROSSI whatever the case. An empty name binds "%", which matches every non-null
  // PERS_NOME.
  if (persona)
    sql << QStringLiteral(
               "Where ID_DENUNCIA=:idd and UPPER(A.PERS_COGNOME)like:cogn and UPPER(A.PERS_NOME)like:nome")
        << QStringLiteral("Order By A.PERS_COGNOME,A.PERS_NOME");
  else
    sql << QStringLiteral("Where ID_DENUNCIA=:idd and UPPER(A.AZ_DENOMINAZIONE)like:cogn")
        << QStringLiteral("Order By A.AZ_DENOMINAZIONE");
  dm_.QRSearch.setSql(sql);
  // The text is cut to 25 characters (24 for the name) before the '%' is added.
  dm_.QRSearch.bind(QStringLiteral("cogn"), edCogn->text().left(25).toUpper() + '%');
  if (persona) dm_.QRSearch.bind(QStringLiteral("nome"), edNome->text().left(24).toUpper() + '%');
  dm_.QRSearch.bind(QStringLiteral("idd"), IdDenuncia);
  {
    platform::BusyCursor busy(op_);
    dm_.QRSearch.open();
  }
  // With no rows, the grid is detached rather than showing an empty list, and the operator is
  // told.
  if (dm_.QRSearch.recordCount() == 0) {
    attachGrid(false);
    op_.inform(QStringLiteral("Risultato della ricerca"),
               QStringLiteral("Nessun elemento in archivio con il criterio di ricerca selezionato"));
  } else {
    attachGrid(true);
    gd1->setFocus();
  }
  updateButtons();
}

// With no current index it falls back to row 0, the row attachGrid selected.
void TdlgFindAnag::bGoClick() {
  if (!dm_.QRSearch.active() || dm_.QRSearch.recordCount() == 0) return;
  const QModelIndex current = gd1->currentIndex();
  const int row = current.isValid() ? current.row() : 0;
  IdRichiesta = dm_.QRSearch.valueAt(row, QStringLiteral("ID_RICHIESTA")).toInt();
  accept();
}

namespace declarations {

// Returns 0 on cancel, since IdRichiesta is set only by bGoClick. QRSearch is closed after exec,
// so its rows do not outlive the search.
int FindRichiesta(Tdm& dm, platform::Operator& op, int idDenuncia, const QString& caption, QWidget* parent) {
  TdlgFindAnag dialog(dm, op, parent);
  dialog.setWindowTitle(caption);
  dialog.IdDenuncia = idDenuncia;
  const int id = dialog.exec() == QDialog::Accepted ? dialog.IdRichiesta : 0;
  dm.QRSearch.close();
  return id;
}

}  // namespace declarations
