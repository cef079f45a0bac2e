#include "platform/ui/EntryKeys.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QWidget>

#include "platform/Operator.h"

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

namespace {
QString withKey(QString tip, const QString& caption, const QKeySequence& key) {
  if (tip.isEmpty() || tip == caption) tip = QString(caption).remove(QLatin1Char('&'));
  return QStringLiteral("%1 (%2)").arg(tip, key.toString(QKeySequence::NativeText));
}
}  // namespace

void giveShortcut(QAction* action, const QKeySequence& key) {
  action->setShortcut(key);
  action->setToolTip(withKey(action->toolTip(), action->text(), key));
}

void giveShortcut(QAbstractButton* button, const QKeySequence& key) {
  // A shortcut of its own rather than the button's: the button's would click it only after
  // the short animation of a press, the key here clicks at once. It belongs to the window,
  // so it works also while the button sits in the overflow of a narrow toolbar.
  auto* shortcut = new QShortcut(key, button->window());
  shortcut->setObjectName(button->objectName() + QStringLiteral("Key"));
  QObject::connect(shortcut, &QShortcut::activated, button, [button] {
    if (button->isEnabled()) button->click();
  });
  button->setToolTip(withKey(button->toolTip(), button->text(), key));
}

void onEnter(QWidget* list, const std::function<void()>& pick) {
  for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
    auto* shortcut = new QShortcut(QKeySequence(key), list);
    shortcut->setContext(Qt::WidgetShortcut);
    QObject::connect(shortcut, &QShortcut::activated, list, pick);
  }
}

bool confirmDiscard(Operator& op) {
  return op.message(QStringLiteral("Conferma"),
                    QStringLiteral("I dati inseriti non sono stati salvati.\rUscire senza salvarli?"),
                    Icon::Question, Yes | No, No) == Yes;
}

void makeUpperCaseField(QLineEdit* edit, int maxLength) {
  edit->setMaxLength(maxLength);
  edit->setValidator(new UpperCaseValidator(edit));
}

}  // namespace platform
