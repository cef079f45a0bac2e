#include "platform/ui/EntryKeys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace platform {

EnterAsTab::EnterAsTab(QWidget* dialog) : QObject(dialog) {}

EnterAsTab* EnterAsTab::install(QWidget* dialog) {
  auto* helper = new EnterAsTab(dialog);
  for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) helper->watch(edit);
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
    if (qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))
      button->installEventFilter(helper);
  return helper;
}

void EnterAsTab::watch(QWidget* field) {
  field->installEventFilter(this);
}

bool EnterAsTab::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      // A focused button does what a click does (not what the dialog's default button does).
      if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
        if (button->isEnabled()) button->click();
        return true;
      }
      // A date or number field takes Tab for its own sections: step past it in the tab order.
      auto* widget = qobject_cast<QWidget*>(watched);
      QWidget* box = widget ? (qobject_cast<QAbstractSpinBox*>(widget) ? widget : nullptr) : nullptr;
      if (!box && widget && qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))
        box = widget->parentWidget();
      if (box) {
        for (QWidget* next = box->nextInFocusChain(); next && next != box; next = next->nextInFocusChain()) {
          if (box->isAncestorOf(next) || !(next->focusPolicy() & Qt::TabFocus) || !next->isEnabled() ||
              !next->isVisibleTo(box->window()))
            continue;
          next->setFocus(Qt::TabFocusReason);
          break;
        }
        return true;
      }
      // The same step Tab takes, so the order is the dialog's tab order.
      QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
      QCoreApplication::sendEvent(watched, &tab);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

QValidator::State UpperCaseValidator::validate(QString& input, int&) const {
  input = input.toUpper();
  return Acceptable;
}

void UpperCaseValidator::fixup(QString& input) const {
  input = input.toUpper();
}

void makeUpperCaseField(QLineEdit* edit, int maxLength) {
  edit->setMaxLength(maxLength);
  edit->setValidator(new UpperCaseValidator(edit));
}

}  // namespace platform
