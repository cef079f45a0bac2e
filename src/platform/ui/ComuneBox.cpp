/*
 * Fills a two-column item model from the COMUNI handle (column 0 the name with its ID as user
 * data, column 1 the code) and keeps the box's current row in step with an integer field of a
 * second handle. Signals from the COMUNI handle only mark the list stale, and ensureItems rebuilds
 * it the next time the box shows a value, opens its popup or takes a key. Changes flow both ways:
 * the bound handle's current, state and closed signals call showField, and a change of current
 * index calls store, which writes the ID back. The showing_ flag is set while either direction
 * runs, so the other does not echo it. Keys typed while editing build typed_, which findTyped
 * matches against the start of each name.
 */
#include "platform/ui/ComuneBox.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include "platform/TableHandle.h"

namespace platform::ui {

namespace {
// Letters typed after this pause start a new name instead of continuing the last one.
constexpr int kTypingPauseMs = 1500;
}  // namespace

// Column 0 holds the name with the ID as Qt::UserRole data, which itemData and findData read;
// column 1 holds the code.
ComuneBox::ComuneBox(QWidget* parent) : QComboBox(parent), model_(new QStandardItemModel(0, 2, this)) {
  setModel(model_);
  setModelColumn(0);
  setMaxVisibleItems(16);
  setInsertPolicy(QComboBox::NoInsert);
  // Thousands of names: the box is sized for a long name, not for the longest one.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(24);
  // Every index change the operator makes reaches the field; index -1 (nothing chosen) stores 0,
  // which store writes as an empty value.
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (showing_) return;
    store(index >= 0 ? itemData(index).toInt() : 0);
  });
}

void ComuneBox::setComuni(TableHandle& comuni, Columns columns) {
  // Only the connections from the previous COMUNI handle are dropped, so pointing the box at a new
  // list does not leave it listening to two.
  if (comuni_) disconnect(comuni_, nullptr, this, nullptr);
  comuni_ = &comuni;
  columns_ = columns;
  stale_ = true;
  auto markStale = [this] { stale_ = true; };
  connect(&comuni, &TableHandle::opened, this, markStale);
  connect(&comuni, &TableHandle::closed, this, markStale);
  connect(&comuni, &TableHandle::rowsChanged, this, markStale);
  // Only NomeCodice shows the code column; with Nome the default list view shows column 0 alone,
  // although the model still holds both columns.
  if (columns == Columns::NomeCodice) {
    auto* view = new QTableView(this);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setShowGrid(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->horizontalHeader()->setStretchLastSection(false);
    view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setView(view);
  }
  showField();
}

void ComuneBox::ensureItems() {
  if (!stale_) return;
  stale_ = false;
  // Set during the rebuild because clearing and refilling the model moves the current index, which
  // must not write to the field; the earlier value is put back because showField calls this with
  // the flag already set.
  const bool wasShowing = showing_;
  showing_ = true;
  model_->removeRows(0, model_->rowCount());
  if (comuni_ && comuni_->active()) {
    const int rows = comuni_->recordCount();
    model_->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
      auto* nome = new QStandardItem(comuni_->valueAt(row, QStringLiteral("NOME")).toString());
      nome->setData(comuni_->valueAt(row, QStringLiteral("ID")).toInt(), Qt::UserRole);
      model_->setItem(row, 0, nome);
      model_->setItem(row, 1, new QStandardItem(comuni_->valueAt(row, QStringLiteral("CODICE")).toString()));
    }
  }
  if (auto* table = qobject_cast<QTableView*>(view())) {
    table->setColumnHidden(1, false);
    table->resizeColumnToContents(1);
    // Column 0 gets at least half the width of 30 'M's, or the box's own width when that is more.
    table->setColumnWidth(0,
                          qMax(fontMetrics().horizontalAdvance(QString(30, QLatin1Char('M'))) / 2, width()));
  }
  showing_ = wasShowing;
}

void ComuneBox::bind(TableHandle& table, const QString& field) {
  if (table_) disconnect(table_, nullptr, this, nullptr);
  table_ = &table;
  field_ = field;
  connect(&table, &TableHandle::currentChanged, this, &ComuneBox::showField);
  connect(&table, &TableHandle::stateChanged, this, &ComuneBox::showField);
  connect(&table, &TableHandle::closed, this, &ComuneBox::showField);
  showField();
}

bool ComuneBox::editing() const {
  return table_ &&
         (table_->state() == TableHandle::State::Insert || table_->state() == TableHandle::State::Edit);
}

void ComuneBox::showField() {
  if (showing_) return;
  showing_ = true;
  if (table_ && table_->active()) ensureItems();
  // findData searches the UserRole data of column 0; an ID not in the list, or 0 from an empty
  // field, leaves the box showing nothing.
  const int id = table_ && table_->active() ? table_->value(field_).toInt() : 0;
  setCurrentIndex(id > 0 ? findData(id) : -1);
  setEnabled(editing());
  typed_.clear();
  showing_ = false;
}

void ComuneBox::store(int id) {
  if (showing_ || !editing()) return;
  showing_ = true;  // the handle's change signal must not come back here
  table_->setValue(field_, id > 0 ? QVariant(id) : QVariant());
  showing_ = false;
}

bool ComuneBox::choose(int id) {
  if (!editing()) return false;
  ensureItems();
  const int index = id > 0 ? findData(id) : -1;
  if (id > 0 && index < 0) return false;
  setCurrentIndex(index);
  if (index < 0) store(0);  // no signal when the box was already empty
  return true;
}

void ComuneBox::showPopup() {
  ensureItems();
  if (auto* table = qobject_cast<QTableView*>(view())) {
    // The popup is made wide enough for both columns and the vertical scroll bar, and never
    // narrower than the box.
    const int w =
        table->columnWidth(0) + table->columnWidth(1) + table->verticalScrollBar()->sizeHint().width() + 4;
    table->setMinimumWidth(qMax(w, width()));
  }
  QComboBox::showPopup();
}

// Rows are scanned in list order, so the first matching name wins; with typed_ "ROMX" no name
// matches, the X is dropped and the box stays on the row "ROM" found.
void ComuneBox::findTyped() {
  for (int row = 0; row < count(); ++row) {
    if (itemText(row).startsWith(typed_, Qt::CaseInsensitive)) {
      setCurrentIndex(row);
      return;
    }
  }
  typed_.chop(1);  // a letter that leads nowhere is not kept
}

void ComuneBox::keyPressEvent(QKeyEvent* event) {
  if (!editing()) {
    QComboBox::keyPressEvent(event);
    return;
  }
  ensureItems();
  // Shift held for a capital, Caps Lock and the other modifier keys type nothing: the
  // name typed so far goes on.
  switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_unknown:
      event->accept();
      return;
    default:
      break;
  }
  // Read before the timer restarts: after start() the elapsed time would be zero and no pause
  // would ever be seen.
  const bool pause = typingPaused();
  lastKey_.start();
  if (event->key() == Qt::Key_Delete) {
    typed_.clear();
    choose(0);
    return;
  }
  if (event->key() == Qt::Key_Backspace) {
    if (!typed_.isEmpty()) {
      typed_.chop(1);
      // When the last letter is taken back, the current row stays where it was.
      if (!typed_.isEmpty()) findTyped();
    }
    return;
  }
  const QString text = event->text();
  // Ctrl and Alt combinations go to the combo box; Shift does not stop a letter from counting.
  if (!text.isEmpty() && text.at(0).isPrint() &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    if (pause) typed_.clear();
    typed_ += text.toUpper();
    findTyped();
    return;
  }
  // Any other key, such as an arrow, moves the box in its own way and ends the name being typed.
  QComboBox::keyPressEvent(event);
  typed_.clear();
}

void ComuneBox::focusOutEvent(QFocusEvent* event) {
  typed_.clear();
  QComboBox::focusOutEvent(event);
}

bool ComuneBox::typingPaused() const {
  // Before the first key the timer is invalid, which counts as a pause.
  return !lastKey_.isValid() || lastKey_.elapsed() > kTypingPauseMs;
}

}  // namespace platform::ui
