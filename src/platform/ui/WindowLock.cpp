/*
 * Implements the lock that LongOperation takes. lockWindows snapshots the top-level windows into
 * an InputBlocker filter on qApp and disables their enabled actions, and the function it returns
 * undoes both. Windows created after the snapshot are not in the list and so keep taking input.
 */
#include "platform/ui/WindowLock.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "platform/LongOperation.h"

namespace platform::ui {

namespace {

class InputBlocker : public QObject {
 public:
  QList<QPointer<QWidget>> windows;

  bool eventFilter(QObject* receiver, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::Close:
        break;
      default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(receiver);
    // A window of the platform (QWindow) passes its input on to its widget.
    if (!widget) return false;
    QWidget* window = widget->window();
    // Tool windows of the snapshot pass, so the warning popup stays usable.
    if ((window->windowFlags() & Qt::Tool) == Qt::Tool) return false;
    for (const QPointer<QWidget>& w : windows)
      if (w == window) return true;
    return false;
  }
};

std::function<void()> lockWindows() {
  // Without a widget application there is nothing to lock, and an empty function comes back.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
  auto* blocker = new InputBlocker;
  QList<QPointer<QAction>> disabled;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    blocker->windows << top;
    for (QAction* a : top->findChildren<QAction*>())
      if (a->isEnabled()) {
        a->setEnabled(false);
        disabled << a;
      }
  }
  qApp->installEventFilter(blocker);
  return [blocker, disabled] {
    qApp->removeEventFilter(blocker);
    delete blocker;
    // Only actions this lock disabled, and still alive, are enabled again; ones already disabled
    // stay so.
    for (const QPointer<QAction>& a : disabled)
      if (a) a->setEnabled(true);
  };
}

}  // namespace

void installWindowLock() {
  LongOperation::setWindowLock(lockWindows);
}

}  // namespace platform::ui
