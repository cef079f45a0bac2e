/*
 * Each bind overload makes a binder that the widget owns and gives it a show_ closure. The closure
 * copies the handle's current value into the widget and makes the widget read-only or disabled
 * outside insert and edit states. The widget's edit signal is connected to store, and the value is
 * shown once. The handle's row, field, state and close signals all lead to refresh. The showing_
 * flag keeps the two directions from feeding each other: widget signals raised while show_ writes
 * are dropped by store, and handle signals raised while store writes are ignored by refresh.
 */
#include "platform/ui/FieldBinder.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include "platform/TableHandle.h"
#include "platform/ui/DateField.h"

namespace platform {

// Parented to the widget, so it is deleted with it; table_ is a QPointer and reads as null once
// the handle is gone.
FieldBinder::FieldBinder(QObject* widget, TableHandle& table, QString field)
    : QObject(widget), widget_(widget), table_(&table), field_(std::move(field)) {
  // Another row, or this field of the row: a keystroke in one field leaves the others be.
  connect(&table, &TableHandle::rowMoved, this, &FieldBinder::refresh);
  connect(&table, &TableHandle::fieldChanged, this, [this](const QString& changed) {
    // An empty name stands for every field, and the match ignores case, so "nome" refreshes a
    // binder on "NOME".
    if (changed.isEmpty() || changed.compare(field_, Qt::CaseInsensitive) == 0) refresh();
  });
  connect(&table, &TableHandle::stateChanged, this, &FieldBinder::refresh);
  connect(&table, &TableHandle::closed, this, &FieldBinder::refresh);
}

bool FieldBinder::editing() const {
  return table_ &&
         (table_->state() == TableHandle::State::Insert || table_->state() == TableHandle::State::Edit);
}

void FieldBinder::store(const QVariant& value) {
  // Values arrive from widget signals; those raised by show_ itself, or outside insert and edit,
  // are dropped.
  if (showing_ || !editing()) return;
  showing_ = true;  // the handle's change signal must not rewrite what is being typed
  table_->setValue(field_, value);
  showing_ = false;
}

void FieldBinder::refresh() {
  if (showing_ || !widget_ || !show_) return;
  showing_ = true;
  show_();
  showing_ = false;
}

FieldBinder* FieldBinder::bind(QLineEdit* edit, TableHandle& table, const QString& field) {
  auto* b = new FieldBinder(edit, table, field);
  b->show_ = [b, edit] {
    const QVariant v = b->table_ && b->table_->active() ? b->table_->value(b->field_) : QVariant();
    // A missing handle, an inactive one or a null value all show as empty text.
    edit->setText(v.isValid() && !v.isNull() ? v.toString() : QString());
    edit->setReadOnly(!b->editing());
  };
  connect(edit, &QLineEdit::textEdited, b, [b](const QString& text) { b->store(text); });
  b->refresh();
  return b;
}

FieldBinder* FieldBinder::bind(QComboBox* box, TableHandle& table, const QString& field) {
  auto* b = new FieldBinder(box, table, field);
  b->show_ = [b, box] {
    const QString code =
        b->table_ && b->table_->active() ? b->table_->value(b->field_).toString() : QString();
    // A code not among the items gives index -1, an empty selection; the index >= 0 test below
    // keeps that from being stored.
    box->setCurrentIndex(box->findData(code));
    box->setEnabled(b->editing());
  };
  connect(box, &QComboBox::currentIndexChanged, b, [b, box](int index) {
    if (index >= 0) b->store(box->itemData(index));
  });
  b->refresh();
  return b;
}

FieldBinder* FieldBinder::bind(QDateEdit* edit, TableHandle& table, const QString& field) {
  auto* b = new FieldBinder(edit, table, field);
  edit->setSpecialValueText(QStringLiteral(" "));
  b->show_ = [b, edit] {
    const QDate d = b->table_ && b->table_->active() ? b->table_->value(b->field_).toDate() : QDate();
    // QDateEdit shows its special value text, here a blank, while the date equals the minimum, so
    // a missing date is shown that way and stored back as a null date.
    edit->setDate(d.isValid() ? d : edit->minimumDate());
    edit->setReadOnly(!b->editing());
  };
  connect(edit, &QDateEdit::dateChanged, b,
          [b, edit](const QDate& d) { b->store(d == edit->minimumDate() ? QDate() : d); });
  b->refresh();
  return b;
}

FieldBinder* FieldBinder::bind(ui::DateField* edit, TableHandle& table, const QString& field) {
  auto* b = new FieldBinder(edit, table, field);
  b->show_ = [b, edit] {
    edit->setDate(b->table_ && b->table_->active() ? b->table_->value(b->field_).toDate() : QDate());
    edit->setReadOnly(!b->editing());
  };
  connect(edit, &ui::DateField::dateEdited, b,
          [b](const QDate& d) { b->store(d.isValid() ? QVariant(d) : QVariant()); });
  b->refresh();
  return b;
}

FieldBinder* FieldBinder::bindComune(QComboBox* box, TableHandle& comuni, TableHandle& table,
                                     const QString& field) {
  box->clear();
  // Item 0 is the blank choice with ID 0, ahead of the rows in the order the handle holds them.
  box->addItem(QString(), 0);
  if (comuni.active())
    for (int row = 0; row < comuni.recordCount(); ++row)
      box->addItem(comuni.valueAt(row, QStringLiteral("NOME")).toString(),
                   comuni.valueAt(row, QStringLiteral("ID")));
  auto* b = new FieldBinder(box, table, field);
  b->show_ = [b, box] {
    const int id = b->table_ && b->table_->active() ? b->table_->value(b->field_).toInt() : 0;
    // Unknown IDs fall back to the blank item: ID 0 finds item 0, and an ID missing from the list
    // gives -1 and becomes 0.
    box->setCurrentIndex(qMax(0, box->findData(id)));
    box->setEnabled(b->editing());
  };
  connect(box, &QComboBox::currentIndexChanged, b, [b, box](int index) {
    if (index >= 0) b->store(box->itemData(index).toInt());
  });
  b->refresh();
  return b;
}

}  // namespace platform
