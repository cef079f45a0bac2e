#pragma once
// What the two requester dialogs share: a toolbar with "Salva" and "Annulla" over one page
// of fields bound to the current row of ttRICHIEDENTI, Enter moving to the next field,
// and "Salva" closing with OK only when nothing is missing (otherwise the list of problems
// goes to the warning popup and everything typed stays).

#include <QDialog>

class QAction;
class QFormLayout;
class QLineEdit;
class QTabWidget;
class QToolBar;
class Tdm;

namespace platform {
class Operator;
class TableHandle;
}  // namespace platform

namespace registry::ui {

class RichiedenteDialog : public QDialog {
  Q_OBJECT
 public:
  void btnSalvaClick();
  void btnAnnullaClick();
  // Esc and the window's close: with something typed since the dialog opened, the operator
  // is asked before it is thrown away.
  void reject() override;

  QAction* btnSalva;
  QAction* btnAnnulla;

 protected:
  RichiedenteDialog(Tdm& dm, platform::Operator& op, const QString& caption, const QString& page,
                    QWidget* parent);
  // The missing items, "<LI>...", in their order.
  virtual QStringList problems() const = 0;
  // A text field of the page, bound to `field`, capitals as typed.
  QLineEdit* textField(const char* name, const QString& field, int maxLength);
  // Puts the fields in place once they are all made (Enter as Tab needs them).
  void finish(QWidget* first);
  // Writes what is being typed in the focused field into the record.
  void commitTyping();
  void showEvent(QShowEvent* event) override;
  platform::TableHandle& table() const;

  Tdm& dm_;
  platform::Operator& op_;
  QToolBar* toolBar_;
  QTabWidget* pages_;
  QWidget* page_;
  QFormLayout* form_;
  QWidget* first_ = nullptr;
  bool typed_ = false;
};

}  // namespace registry::ui
