#pragma once
// Keyboard habits of the entry dialogs: Enter moves to the next field as Tab does, and
// fields for names and codes turn typed letters into capitals.

#include <QKeySequence>
#include <QObject>
#include <QValidator>
#include <functional>

class QAbstractButton;
class QAction;
class QLineEdit;
class QWidget;

namespace platform {

// Installed on a dialog: Enter and Return in one of its line edits move the focus to the
// next field instead of pressing the default button; on a focused push or tool button they
// press that button.
class EnterAsTab : public QObject {
  Q_OBJECT
 public:
  // Watches every line edit inside `dialog` (those present now); the helper belongs to it.
  static EnterAsTab* install(QWidget* dialog);
  // Any other entry widget (a drop-down, a date) can be watched as well.
  void watch(QWidget* field);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit EnterAsTab(QWidget* dialog);
};

// Capitals as they are typed (and pasted); the cursor stays where it was.
class UpperCaseValidator : public QValidator {
  Q_OBJECT
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
};

// A line edit limited to `maxLength` characters that turns letters into capitals.
void makeUpperCaseField(QLineEdit* edit, int maxLength);

// Gives a command its key and shows the key in the command's tooltip: "Nuova (Ins)". A
// button's key is a QShortcut of the button's window named after it ("btn1Key").
void giveShortcut(QAction* action, const QKeySequence& key);
void giveShortcut(QAbstractButton* button, const QKeySequence& key);

// Enter and Return on the list run `pick`, as a double-click does.
void onEnter(QWidget* list, const std::function<void()>& pick);

class Operator;
// The question before Esc throws away what was typed in an entry dialog; true on Yes
// (No is the default).
bool confirmDiscard(Operator& op);

}  // namespace platform
