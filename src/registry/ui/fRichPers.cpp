/*
 * The requester register window: a read-only grid over ttRICHIEDENTI whose current row it keeps in
 * step with the table's current row in both directions. following_ stops each side's update from
 * bouncing back to the other. Commands run through guarded, which puts the table back to browsing
 * and reports the message when an EngineError escapes. New and edit put the table into append or
 * edit state and hand over to registry::Anagrafe::EditRichiedente; the table's signals then
 * refresh the selection and the enabled commands through showCurrent.
 */
#include "registry/ui/fRichPers.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "data/Datamodule.h"
#include "platform/EngineError.h"
#include "platform/Operator.h"
#include "platform/TableModel.h"
#include "platform/ui/EntryKeys.h"
#include "registry/Anagrafe.h"
#include "registry/ui/RegistryUi.h"
#include "reports/Stampe.h"
#include "tabelle/ui/ExportCommands.h"

using platform::TableHandle;

TfrmRichPers::TfrmRichPers(Tdm& dm, platform::Operator& op, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      dm_(dm),
      op_(op) {
  setObjectName(QStringLiteral("frmRichPers"));
  setWindowTitle(QStringLiteral("Anagrafica Richiedenti"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  QToolBar* bar = registry::ui::makeToolBar(this, QStringLiteral("tbRichiedenti"));
  using registry::ui::addTool;
  actNuovo = addTool(bar, QStringLiteral("actNuovo"), QStringLiteral("Nuovo"), {}, QStyle::SP_FileIcon);
  actModifica = addTool(bar, QStringLiteral("actModifica"), QStringLiteral("Modifica"), {},
                        QStyle::SP_FileDialogDetailedView);
  actElimina =
      addTool(bar, QStringLiteral("actElimina"), QStringLiteral("Elimina"), {}, QStyle::SP_TrashIcon);
  actStampa = addTool(bar, QStringLiteral("actStampa"), QStringLiteral("Stampa"), {},
                      QStyle::SP_FileDialogContentsView);
  bar->addSeparator();
  actUscita = addTool(bar, QStringLiteral("actUscita"), QStringLiteral("Uscita"), QStringLiteral("uscita"),
                      QStyle::SP_DialogCloseButton);
  layout->addWidget(bar);

  auto* pages = new QTabWidget(this);
  pages->setObjectName(QStringLiteral("pcRichiedenti"));
  Grid = new QTableView(pages);
  Grid->setObjectName(QStringLiteral("Grid"));
  registry::ui::makeReadOnlyList(Grid);
  model_ = new platform::TableModel(
      &dm.ttRICHIEDENTI,
      {{QStringLiteral("PERS_CF"), QStringLiteral("Codice Fiscale"), {}},
       {QStringLiteral("PERS_COGNOME"), QStringLiteral("Cognome"), {}},
       {QStringLiteral("PERS_NOME"), QStringLiteral("Nome"), {}},
       {QStringLiteral("AZ_DENOMINAZIONE"), QStringLiteral("Persona non fisica"), {}}},
      this);
  Grid->setModel(model_);
  QHeaderView* header = Grid->horizontalHeader();
  const int m = Grid->fontMetrics().horizontalAdvance(QLatin1Char('M'));
  // Widths in 'M' units: 16 for the code, 14 for the surname and 12 for the name; the last column,
  // the body's name, stretches.
  header->resizeSection(0, m * 16);
  header->resizeSection(1, m * 14);
  header->resizeSection(2, m * 12);
  header->setStretchLastSection(true);
  pages->addTab(Grid, QStringLiteral("Dati dei richiedenti"));
  auto* body = new QVBoxLayout;
  body->setContentsMargins(8, 0, 8, 0);
  body->addWidget(pages);
  layout->addLayout(body);

  // The keys of the commands, shown in their tooltips; Enter on a requester opens it.
  platform::giveShortcut(actNuovo, QKeySequence(Qt::Key_Insert));
  platform::giveShortcut(actModifica, QKeySequence(Qt::Key_F2));
  platform::giveShortcut(actElimina, QKeySequence(Qt::Key_Delete));
  platform::giveShortcut(actStampa, QKeySequence(Qt::CTRL | Qt::Key_P));
  actUscita->setToolTip(QStringLiteral("Uscita (Esc)"));
  // Enter, like double-click, runs through guarded, in the same way as the toolbar commands.
  platform::onEnter(Grid, [this] { guarded(&TfrmRichPers::GridDblClick); });
  connect(actNuovo, &QAction::triggered, this, [this] { guarded(&TfrmRichPers::actNuovoExecute); });
  connect(actModifica, &QAction::triggered, this, [this] { guarded(&TfrmRichPers::actModificaExecute); });
  connect(actElimina, &QAction::triggered, this, [this] { guarded(&TfrmRichPers::actEliminaExecute); });
  connect(actStampa, &QAction::triggered, this, [this] { guarded(&TfrmRichPers::actStampaExecute); });
  QAction* actEsporta =
      addTool(bar, QStringLiteral("actEsporta"), QStringLiteral("Esporta"), {}, QStyle::SP_DialogSaveButton);
  actEsporta->setToolTip(QStringLiteral("Esporta in un foglio di calcolo..."));
  // Esporta is created after the other tools and inserted just before Uscita, so it sits between
  // the separator and Uscita.
  bar->insertAction(actUscita, actEsporta);
  connect(actEsporta, &QAction::triggered, this, [this] { tabelle::ui::esportaRichiedenti(dm_, op_); });
  connect(actUscita, &QAction::triggered, this, &TfrmRichPers::actUscitaExecute);
  connect(Grid, &QTableView::doubleClicked, this, [this] { guarded(&TfrmRichPers::GridDblClick); });
  // The grid's selected row is the table's current row, both ways.
  connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& index) {
            TableHandle& t = dm_.ttRICHIEDENTI;
            // The table follows the grid only while browsing, and a selection change during edit
            // or append is ignored. Setting following_ stops the showCurrent call triggered by
            // moveTo from reselecting the row.
            if (following_ || !index.isValid() || t.state() != TableHandle::State::Browse) return;
            following_ = true;
            t.moveTo(index.row());
            following_ = false;
          });
  // Any change to the rows, the current row or the state, as well as the table opening or closing,
  // resyncs the grid and the commands.
  for (auto signal : {&TableHandle::rowsChanged, &TableHandle::currentChanged, &TableHandle::stateChanged})
    connect(&dm.ttRICHIEDENTI, signal, this, &TfrmRichPers::showCurrent);
  connect(&dm.ttRICHIEDENTI, &TableHandle::opened, this, &TfrmRichPers::showCurrent);
  connect(&dm.ttRICHIEDENTI, &TableHandle::closed, this, &TfrmRichPers::showCurrent);
  resize(820, 560);
  updateActions();
}

void TfrmRichPers::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Resynced on show because the table may have moved while the window was hidden.
  showCurrent();
  Grid->setFocus();
}

void TfrmRichPers::showCurrent() {
  // The commands are updated even when the sync below is skipped.
  updateActions();
  const TableHandle& t = dm_.ttRICHIEDENTI;
  if (following_ || !t.active() || t.state() != TableHandle::State::Browse) return;
  following_ = true;
  const int row = t.recNo();
  // A recNo of -1 (no current row) or one beyond the model's rows leaves the selection as it is.
  if (row >= 0 && row < model_->rowCount()) {
    Grid->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Grid->scrollTo(model_->index(row, 0));
  }
  following_ = false;
}

void TfrmRichPers::updateActions() {
  const TableHandle& t = dm_.ttRICHIEDENTI;
  // A closed table (the archive could not open it) is as good as read-only.
  const bool browsing = t.active() && t.state() == TableHandle::State::Browse;
  actNuovo->setEnabled(browsing);
  // Edit and delete also need a row, while print needs only an open table, in any state.
  actModifica->setEnabled(browsing && !t.isEmpty());
  actElimina->setEnabled(browsing && !t.isEmpty());
  actStampa->setEnabled(t.active());
}

// Takes a member-function pointer so that every command gets the same error handling.
void TfrmRichPers::guarded(void (TfrmRichPers::*command)()) {
  try {
    (this->*command)();
  } catch (const platform::EngineError& e) {
    // Whatever stopped the command, the table goes back to browsing.
    if (dm_.ttRICHIEDENTI.state() != TableHandle::State::Browse) dm_.ttRICHIEDENTI.cancel();
    // The error is shown after the cancel, so the table is already browsing when the message
    // appears.
    op_.error(QStringLiteral("VELARO"), e.message());
  }
}

void TfrmRichPers::actNuovoExecute() {
  TableHandle& t = dm_.ttRICHIEDENTI;
  // Repeats the enabling rule, so a shortcut or a stale action cannot start an append from any
  // other state.
  if (!t.active() || t.state() != TableHandle::State::Browse) return;
  // append makes the new row current before the editor opens, and the editor works on that row.
  t.append();
  registry::Anagrafe(dm_).EditRichiedente();
}

void TfrmRichPers::actModificaExecute() {
  TableHandle& t = dm_.ttRICHIEDENTI;
  if (!t.active() || t.state() != TableHandle::State::Browse || t.isEmpty()) return;
  t.edit();
  registry::Anagrafe(dm_).EditRichiedente();
}

void TfrmRichPers::GridDblClick() {
  actModificaExecute();
}

void TfrmRichPers::actEliminaExecute() {
  TableHandle& t = dm_.ttRICHIEDENTI;
  if (!t.active() || t.isEmpty() || t.state() != TableHandle::State::Browse) return;
  // Deletion is refused whenever the ID is reported in use, before any question is asked.
  if (registry::Anagrafe(dm_).IsRichiedenteInUse(t.integer(QStringLiteral("ID_RICHIEDENTE")))) {
    op_.popup(QStringLiteral("Il richiedente selezionato è in uso in almeno una utenza"));
    return;
  }
  // No is the default, so only an explicit Yes removes the row.
  if (op_.message(QStringLiteral("Conferma"),
                  QStringLiteral("Si è sicuri di voler eliminare il richiedente selezionato"),
                  platform::Icon::None, platform::Yes | platform::No, platform::No) == platform::Yes)
    t.remove();
}

void TfrmRichPers::actStampaExecute() {
  reports::Stampe(dm_).PrintRichiedenti();
}

void TfrmRichPers::actUscitaExecute() {
  accept();
}
