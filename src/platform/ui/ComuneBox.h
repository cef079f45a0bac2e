#pragma once
// The municipality drop-down of the entry dialogs: every row of COMUNI in name order, the
// chosen municipality's ID stored in a field of a table handle. Typing the beginning of a
// name moves to the first municipality that starts so ("ROM" reaches ROMA); Backspace
// takes back the last letter typed; Delete clears the choice (the field becomes empty,
// which the archive reads as "no municipality").
//
// The widget follows the handle: it shows the field of the current row (or of the row
// being edited) and accepts a choice only while the handle is in insert or edit state.

#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>

class QStandardItemModel;

namespace platform {
class TableHandle;
}

namespace platform::ui {

class ComuneBox : public QComboBox {
  Q_OBJECT
 public:
  enum class Columns { Nome, NomeCodice };
  explicit ComuneBox(QWidget* parent = nullptr);

  // comuni: a handle on COMUNI in name order (the data module's ttCOMUNI). The list is read
  // when first needed and again whenever that handle is reopened.
  void setComuni(TableHandle& comuni, Columns columns = Columns::Nome);
  // Binds the box to `field` of `table` (an integer field holding a COMUNI.ID).
  void bind(TableHandle& table, const QString& field);

  // Chooses a municipality as the operator would (0 clears); false when the ID is unknown
  // or the handle is not being edited.
  bool choose(int id);
  // What the operator has typed so far to find a name.
  QString typed() const { return typed_; }
  // True once the operator has paused long enough that the next letter starts a new name.
  bool typingPaused() const;

  void showPopup() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ensureItems();
  void showField();
  void store(int id);
  bool editing() const;
  void findTyped();

  QPointer<TableHandle> comuni_;
  QPointer<TableHandle> table_;
  QString field_;
  Columns columns_ = Columns::Nome;
  QStandardItemModel* model_;
  bool stale_ = true;
  bool showing_ = false;
  QString typed_;
  QElapsedTimer lastKey_;
};

}  // namespace platform::ui
