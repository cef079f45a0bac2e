#pragma once
// Binds an entry widget to a field of a table handle: the widget shows the field of the
// current row (or of the row being edited) and, while the handle is in insert or edit
// state, what the operator types goes into the field. Text is cut to the field's width by
// the handle. The binder belongs to the widget and ends with it.

#include <QObject>
#include <QPointer>

class QComboBox;
class QDateEdit;
class QLineEdit;

namespace platform::ui {
class DateField;
}

namespace platform {

class TableHandle;

class FieldBinder : public QObject {
  Q_OBJECT
 public:
  // A line edit shows text and numbers; an empty number field is left empty.
  static FieldBinder* bind(QLineEdit* edit, TableHandle& table, const QString& field);
  // A drop-down whose items carry the stored code as their data (Qt::UserRole).
  static FieldBinder* bind(QComboBox* box, TableHandle& table, const QString& field);
  // A date edit; the lowest date of its range stands for "no date" and shows blank.
  static FieldBinder* bind(QDateEdit* edit, TableHandle& table, const QString& field);
  // The date field of the entry windows; an empty field stores no date.
  static FieldBinder* bind(ui::DateField* edit, TableHandle& table, const QString& field);
  // A drop-down of the municipalities in name order (the rows of `comuni`), storing the
  // chosen municipality's ID in `field` (0 or empty: none).
  static FieldBinder* bindComune(QComboBox* box, TableHandle& comuni, TableHandle& table,
                                 const QString& field);

  // Shows the field's value again.
  void refresh();

 private:
  FieldBinder(QObject* widget, TableHandle& table, QString field);
  void store(const QVariant& value);
  bool editing() const;

  QPointer<QObject> widget_;
  QPointer<TableHandle> table_;
  QString field_;
  bool showing_ = false;
  std::function<void()> show_;
};

}  // namespace platform
