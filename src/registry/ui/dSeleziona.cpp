/*
 * A modal picker over the requesters, backed by a paged query model on Database1 that shows two
 * columns. Each showing reopens the query from registry::selezionaSql, but only when Tdm::SelTipo
 * is "R". Picking a row writes its ID into Tdm::SelId and accepts. done closes both QSel and the
 * model on every way out, so nothing stays open between showings.
 */
#include "registry/ui/dSeleziona.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "data/Datamodule.h"
#include "platform/Operator.h"
#include "platform/PagedQueryModel.h"
#include "platform/ui/EntryKeys.h"
#include "registry/Richiedenti.h"
#include "registry/ui/RegistryUi.h"

TdlgSeleziona::TdlgSeleziona(Tdm& dm, platform::Operator& op, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowCloseButtonHint), dm_(dm), op_(op) {
  setObjectName(QStringLiteral("dlgSeleziona"));
  setWindowTitle(QStringLiteral("Selezione..."));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  GridSel = new QTableView(this);
  GridSel->setObjectName(QStringLiteral("GridSel"));
  registry::ui::makeReadOnlyList(GridSel);
  GridSel->setShowGrid(false);
  model_ =
      new platform::PagedQueryModel(dm.Database1,
                                    {{QStringLiteral("CF"), QStringLiteral("Codice Fiscale / P.IVA")},
                                     {QStringLiteral("NOME"), QStringLiteral("Cognome / Denominazione")}},
                                    this);
  GridSel->setModel(model_);
  GridSel->horizontalHeader()->resizeSection(0,
                                             GridSel->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 16);
  GridSel->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(GridSel, 1);

  QToolBar* bar = registry::ui::makeToolBar(this, QStringLiteral("tbSeleziona"));
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnSeleziona = registry::ui::addTool(bar, QStringLiteral("btnSeleziona"), QStringLiteral("Seleziona"), {},
                                       QStyle::SP_DialogApplyButton);
  btnAnnulla = registry::ui::addTool(bar, QStringLiteral("btnAnnulla"), QStringLiteral("Annulla"), {},
                                     QStyle::SP_DialogCancelButton);
  layout->addWidget(bar);

  connect(GridSel, &QTableView::doubleClicked, this, &TdlgSeleziona::GridSelDblClick);
  // Enter picks the requester shown, as a double-click does.
  platform::onEnter(GridSel, [this] { GridSelDblClick(); });
  connect(btnSeleziona, &QAction::triggered, this, &TdlgSeleziona::GridSelDblClick);
  connect(btnAnnulla, &QAction::triggered, this, &TdlgSeleziona::btnAnnullaClick);
  resize(560, 460);
}

void TdlgSeleziona::showEvent(QShowEvent* event) {
  // FormShow runs before the base show, so the list is already filled when the window appears.
  FormShow();
  QDialog::showEvent(event);
  GridSel->setFocus();
}

void TdlgSeleziona::FormShow() {
  dm_.QSel.close();
  model_->close();
  // Any other selection kind leaves both the query and the model closed, and the grid shows no
  // rows.
  if (dm_.SelTipo != QLatin1String("R")) return;
  dm_.QSel.setSql(registry::selezionaSql());
  platform::BusyCursor busy(op_);
  // The model gets the query text, a count over RICHIEDENTI for the total, and the lines of
  // selezionaSql(true) joined into one text.
  model_->open(dm_.QSel.sql(), QStringLiteral("select count(*) from RICHIEDENTI"),
               registry::selezionaSql(true).join('\n'));
  // Selecting row 0 gives Enter and "Seleziona" a current row straight away.
  if (model_->rowCount() > 0) GridSel->selectRow(0);
}

void TdlgSeleziona::GridSelDblClick() {
  const QModelIndex current = GridSel->currentIndex();
  // With no rows or no current cell, nothing happens and the dialog stays open.
  if (model_->rowCount() == 0 || !current.isValid()) return;
  // ID is read from the model's row even though it is not one of the two displayed columns.
  dm_.SelId = model_->valueAt(current.row(), QStringLiteral("ID")).toInt();
  accept();
}

void TdlgSeleziona::btnAnnullaClick() {
  dm_.SelId = 0;
  reject();
}

// Every way of closing passes through here: accept, reject, Esc and the close button.
void TdlgSeleziona::done(int result) {
  dm_.QSel.close();
  model_->close();
  QDialog::done(result);
}
