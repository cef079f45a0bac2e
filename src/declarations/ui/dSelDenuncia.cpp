/*
 * Lets the operator pick the destination declaration among the other declarations with the same
 * ANNO and TIPO as the current row of ttDENUNCE. exec fills the shared query dm_.QSel through
 * FormShow, the grid shows it through model_, and FormClose closes it whenever the dialog
 * finishes. The chosen ID_DENUNCIA is left in IdDenunciaDest only on "Seleziona", by button,
 * double-click or Enter; otherwise it stays 0.
 */
#include "declarations/ui/dSelDenuncia.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "data/Datamodule.h"
#include "platform/Operator.h"
#include "platform/ui/EntryKeys.h"
#include "platform/ui/QueryModel.h"

TdlgSelDenuncia::TdlgSelDenuncia(Tdm& dm, platform::Operator& op, QWidget* parent)
    : QDialog(parent), dm_(dm), op_(op) {
  setWindowTitle(QStringLiteral("Selezione Denuncia"));
  auto* layout = new QVBoxLayout(this);
  GridSel = new QTableView(this);
  GridSel->setObjectName(QStringLiteral("GridSel"));
  model_ = new platform::QueryModel(dm_.QSel, {{"ANNO", "Annualità"}, {"DESCRIZIONE", "Descrizione"}}, this);
  GridSel->setModel(model_);
  GridSel->setSelectionBehavior(QAbstractItemView::SelectRows);
  GridSel->setSelectionMode(QAbstractItemView::SingleSelection);
  GridSel->setEditTriggers(QAbstractItemView::NoEditTriggers);
  GridSel->horizontalHeader()->setStretchLastSection(true);
  GridSel->verticalHeader()->hide();
  layout->addWidget(GridSel);
  auto* buttons = new QHBoxLayout;
  auto* select = new QPushButton(QStringLiteral("Seleziona"), this);
  select->setObjectName(QStringLiteral("AdvGlowButton1"));
  auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
  cancel->setObjectName(QStringLiteral("bAnnulla"));
  buttons->addStretch(1);
  buttons->addWidget(select);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(select, &QPushButton::clicked, this, &TdlgSelDenuncia::AdvGlowButton1Click);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(GridSel, &QTableView::doubleClicked, this, &TdlgSelDenuncia::AdvGlowButton1Click);
  platform::onEnter(GridSel, [this] { AdvGlowButton1Click(); });
  connect(this, &QDialog::finished, this, &TdlgSelDenuncia::FormClose);
  resize(460, 320);
}

TdlgSelDenuncia::~TdlgSelDenuncia() = default;

int TdlgSelDenuncia::exec() {
  FormShow();
  return QDialog::exec();
}

void TdlgSelDenuncia::FormShow() {
  // Reset first, so a cancel or an empty list leaves the caller with 0.
  IdDenunciaDest = 0;
  dm_.QSel.close();
  dm_.QSel.setKeepRows(true);
  dm_.QSel.setSql(QStringList{"select ID_DENUNCIA,ANNO,DESCRIZIONE,PROGRESSIVO from DENUNCE",
                              "where (ANNO = :anno) and (ID_DENUNCIA <> :id) and (TIPO = :tipo)",
                              "order by PROGRESSIVO"});
  // All three parameters come from the current row of ttDENUNCE, so that row must be the source
  // declaration before exec; the id filter keeps it out of its own list.
  dm_.QSel.bind("anno", dm_.ttDENUNCE.value("ANNO"));
  dm_.QSel.bind("id", dm_.ttDENUNCE.value("ID_DENUNCIA"));
  dm_.QSel.bind("tipo", dm_.ttDENUNCE.value("TIPO"));
  dm_.QSel.open();
  // The model is reset only after the query is open, so the grid reads the new rows.
  model_->reset();
  // With no rows the dialog still opens, empty; "Seleziona" then returns at once, and only
  // "Annulla" closes it.
  if (dm_.QSel.recordCount() == 0) {
    op_.popup(QStringLiteral(
        "Non vi sono denuncie in cui copiare la richiesta selezionata.<BR>E' necessario creare "
        "una nuova denuncia della stesssa annualità di quella corrente."));
    return;
  }
  // Rows are ordered by PROGRESSIVO, so the row preselected here is the one with the highest
  // PROGRESSIVO.
  dm_.QSel.last();
  GridSel->selectRow(dm_.QSel.recNo());
  op_.popup(
      QStringLiteral("Selezionare la denuncia di destinazione, ovvero la denuncia nella quale copiare le "
                     "richieste selezionate."));
}

void TdlgSelDenuncia::AdvGlowButton1Click() {
  if (!dm_.QSel.active() || dm_.QSel.recordCount() == 0) return;
  const QModelIndex current = GridSel->currentIndex();
  // Grid rows follow the query's order, so moving QSel to the grid's current row makes the value
  // read below the one the operator picked.
  if (current.isValid()) dm_.QSel.moveTo(current.row());
  IdDenunciaDest = dm_.QSel.value("ID_DENUNCIA").toInt();
  accept();
}

void TdlgSelDenuncia::FormClose() {
  // Connected to finished, so it runs after accept and reject alike; the caller must read
  // IdDenunciaDest, not QSel.
  dm_.QSel.close();
}
