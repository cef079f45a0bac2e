/*
 * Lets the operator move table names between the available list and the list to repair, then
 * repairs the second list one table at a time on the calling thread. LoadTables fills the
 * available list through maintenance::repairableTables. The four arrow buttons go through
 * moveSelected, addSorted and updateButtons, which keep each button enabled only while its source
 * list has items. btnRepairClick sets working_, which makes reject() ignore every way of closing,
 * and turns the event loop through processEvents so that the label, the bar and the log stay
 * current while each table is repaired.
 */
#include "maintenance/ui/RepairBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "maintenance/Repair.h"
#include "platform/Operator.h"

namespace {
QToolButton* smallButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setText(text);
  b->setToolTip(hint);
  b->setFixedSize(32, 26);
  return b;
}

// Extended selection lets several tables move in one click; moveSelected handles any number of
// selected rows, including none.
QListWidget* tableList(QWidget* parent, const char* name) {
  auto* list = new QListWidget(parent);
  list->setObjectName(QLatin1String(name));
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return list;
}
}  // namespace

TdlgRepairBox::TdlgRepairBox(platform::Operator& op, QWidget* parent) : QDialog(parent), op_(op) {
  setObjectName(QStringLiteral("dlgRepairBox"));
  setWindowTitle(QStringLiteral("Riparazione tabelle ..."));
  setWindowFlags(windowFlags() | Qt::Tool);

  SrcList = tableList(this, "SrcList");
  DstList = tableList(this, "DstList");
  IncludeBtn =
      smallButton(this, "IncludeBtn", QStringLiteral(">"),
                  QStringLiteral("Invia la Tabella selezionata nella Lista \ndelle tabelle da RIPARARE"));
  IncAllBtn = smallButton(
      this, "IncAllBtn", QStringLiteral(">>"),
      QStringLiteral("Invia tutte le Tabelle disponibile\nnella lista delle Tabelle da riparare"));
  ExcludeBtn =
      smallButton(this, "ExcludeBtn", QStringLiteral("<"),
                  QStringLiteral("Rimuove la Tabella selezionata dalla \nLista delle Tabelle da RIPARARE."));
  ExAllBtn = smallButton(this, "ExAllBtn", QStringLiteral("<<"),
                         QStringLiteral("Svuota la Lista delle Tabelle da riparare"));
  // The right-hand list starts empty, so the buttons that move tables back start disabled;
  // updateButtons keeps all four in step afterwards.
  ExcludeBtn->setEnabled(false);
  ExAllBtn->setEnabled(false);

  auto* lists = new QGridLayout;
  lists->addWidget(new QLabel(QStringLiteral("Tabelle disponibili"), this), 0, 0);
  lists->addWidget(new QLabel(QStringLiteral("Tabelle da riparare"), this), 0, 2);
  lists->addWidget(SrcList, 1, 0);
  auto* buttons = new QVBoxLayout;
  buttons->addStretch(1);
  for (QToolButton* b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn}) buttons->addWidget(b);
  buttons->addStretch(1);
  lists->addLayout(buttons, 1, 1);
  lists->addWidget(DstList, 1, 2);

  Logs = new QPlainTextEdit(this);
  Logs->setObjectName(QStringLiteral("Logs"));
  Logs->setReadOnly(true);
  Logs->setMaximumHeight(110);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));

  btnRepair = new QPushButton(QStringLiteral("Ripara archivi"), this);
  btnRepair->setObjectName(QStringLiteral("btnRepair"));
  btnUscita = new QPushButton(QStringLiteral("Uscita"), this);
  btnUscita->setObjectName(QStringLiteral("btnUscita"));
  auto* commands = new QHBoxLayout;
  commands->addWidget(Label1, 1);
  commands->addWidget(btnRepair);
  commands->addWidget(btnUscita);

  asb1 = new QStatusBar(this);
  asb1->setObjectName(QStringLiteral("asb1"));
  asb1->setSizeGripEnabled(false);
  progressPanel = new QProgressBar(asb1);
  progressPanel->setObjectName(QStringLiteral("progressPanel"));
  // The bar is driven by setPercent, both from the repair's progress callback and to reset it to 0
  // around each table.
  progressPanel->setRange(0, 100);
  progressPanel->setValue(0);
  progressPanel->setFormat(QStringLiteral("%p%"));
  asb1->addWidget(progressPanel, 1);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(lists, 1);
  layout->addWidget(Logs);
  layout->addLayout(commands);
  layout->addWidget(asb1);
  resize(520, 420);

  connect(IncludeBtn, &QToolButton::clicked, this, [this] { IncludeBtnClick(); });
  connect(IncAllBtn, &QToolButton::clicked, this, [this] { IncAllBtnClick(); });
  connect(ExcludeBtn, &QToolButton::clicked, this, [this] { ExcludeBtnClick(); });
  connect(ExAllBtn, &QToolButton::clicked, this, [this] { ExcAllBtnClick(); });
  connect(btnRepair, &QPushButton::clicked, this, [this] { btnRepairClick(); });
  // Uscita goes through reject() too, so it is ignored like Esc while a repair runs.
  connect(btnUscita, &QPushButton::clicked, this, [this] { reject(); });
}

void TdlgRepairBox::LoadTables(const QString& dataFolder) {
  DataFolder = dataFolder;
  SrcList->clear();
  // The new list replaces the old one, while DstList keeps what it had; the callback lets events
  // run while the folder is scanned.
  SrcList->addItems(maintenance::repairableTables(DataFolder, [this] { op_.processEvents(); }));
  updateButtons();
}

void TdlgRepairBox::ShowTables(const QString& dataFolder) {
  LoadTables(dataFolder);
  exec();
}

// While btnRepairClick is working, Esc, the title bar's close and Uscita all land here and do
// nothing.
void TdlgRepairBox::reject() {
  if (!working_) QDialog::reject();
}

void TdlgRepairBox::updateButtons() {
  IncludeBtn->setEnabled(SrcList->count() > 0);
  IncAllBtn->setEnabled(SrcList->count() > 0);
  ExcludeBtn->setEnabled(DstList->count() > 0);
  ExAllBtn->setEnabled(DstList->count() > 0);
}

// Linear scan to the first row that the new name sorts before; equal names go after those already
// there, and an empty list takes it at row 0. A list already in order stays in order.
void TdlgRepairBox::addSorted(QListWidget* list, const QString& text) {
  int row = 0;
  while (row < list->count() && !maintenance::tableNameLess(text, list->item(row)->text())) ++row;
  list->insertItem(row, text);
}

void TdlgRepairBox::moveSelected(QListWidget* from, QListWidget* to, bool sorted) {
  // The first selected row is remembered so that the selection lands on the row that took its
  // place. Example: five rows with rows 1 and 4 selected leave three, and row min(1, 2) = 1 is
  // selected.
  int first = -1;
  for (int i = 0; i < from->count() && first < 0; ++i)
    if (from->item(i)->isSelected()) first = i;
  // From the last row up, because takeItem shifts only the rows below it, which have already been
  // visited.
  for (int i = from->count() - 1; i >= 0; --i) {
    if (!from->item(i)->isSelected()) continue;
    // takeItem hands the item over; the unique_ptr deletes it once its text has been copied into
    // the other list.
    std::unique_ptr<QListWidgetItem> item(from->takeItem(i));
    if (sorted)
      addSorted(to, item->text());
    else
      to->addItem(item->text());
  }
  from->clearSelection();
  if (from->count() > 0) {
    // first is still -1 only when nothing was selected; row 0 is chosen then.
    const int row = first < 0 ? 0 : std::min(first, from->count() - 1);
    from->setCurrentRow(row);
    from->item(row)->setSelected(true);
  }
  from->setFocus();
  updateButtons();
}

void TdlgRepairBox::IncludeBtnClick() {
  if (SrcList->count() == 0) return;
  btnRepair->setEnabled(true);
  moveSelected(SrcList, DstList, false);
}

void TdlgRepairBox::ExcludeBtnClick() {
  if (DstList->count() == 0) return;
  moveSelected(DstList, SrcList, true);
  // Repair stays possible only while some table is left to repair.
  btnRepair->setEnabled(DstList->count() > 0);
}

void TdlgRepairBox::IncAllBtnClick() {
  if (SrcList->count() == 0) return;
  btnRepair->setEnabled(true);
  // Appended in the available list's order, without sorting; the list is cleared after the copy.
  for (int i = 0; i < SrcList->count(); ++i) DstList->addItem(SrcList->item(i)->text());
  SrcList->clear();
  updateButtons();
}

void TdlgRepairBox::ExcAllBtnClick() {
  if (DstList->count() == 0) return;
  // Each name goes back to its sorted place among the tables still available.
  for (int i = 0; i < DstList->count(); ++i) addSorted(SrcList, DstList->item(i)->text());
  DstList->clear();
  updateButtons();
  btnRepair->setEnabled(false);
}

void TdlgRepairBox::setPercent(int percent) {
  progressPanel->setValue(percent);
}

void TdlgRepairBox::RepairProgress(const QString& table, int percent) {
  Label1->setText(QStringLiteral(" Riparazione Tabella ") + table + QStringLiteral("..."));
  setPercent(percent);
  // The repair runs on this thread; letting events through here repaints the label and the bar
  // between its steps.
  op_.processEvents();
}

void TdlgRepairBox::btnRepairClick() {
  if (DstList->count() == 0) {
    // The tables to repair are the ones moved into the list on the right.
    op_.message(QStringLiteral("Riparazione tabelle ..."),
                QStringLiteral("Nessuna tabella selezionata: portare nell'elenco \"Tabelle da riparare\" le "
                               "tabelle da riparare (pulsanti > e >>), poi scegliere \"Ripara archivi\"."),
                platform::Icon::Information, platform::Ok, platform::Ok);
    return;
  }
  // Nothing else of the dialog can be used while a table is being repaired.
  working_ = true;
  const QList<QWidget*> controls = {SrcList,    DstList,  IncludeBtn, IncAllBtn,
                                    ExcludeBtn, ExAllBtn, btnRepair,  btnUscita};
  // The enabled state of each control is saved first and restored afterwards, so buttons that were
  // off before the repair stay off.
  QList<bool> enabled;
  for (QWidget* w : controls) {
    enabled << w->isEnabled();
    w->setEnabled(false);
  }
  for (int i = 0; i < DstList->count(); ++i) {
    const QString table = DstList->item(i)->text();
    Label1->setText(table);
    // Made inside the loop, so it lasts for one table at a time.
    platform::BusyCursor busy(op_);
    op_.processEvents();
    setPercent(0);
    op_.processEvents();
    // The result only picks the log line; the loop goes on with the next table either way.
    const bool repaired = maintenance::repairTable(
        DataFolder, table, [this, &table](int percent) { RepairProgress(table, percent); });
    Logs->appendPlainText(maintenance::repairLogLine(table, repaired));
    setPercent(0);
  }
  for (int i = 0; i < controls.size(); ++i) controls[i]->setEnabled(enabled[i]);
  working_ = false;
}
