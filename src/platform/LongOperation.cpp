#include "platform/LongOperation.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace platform {

namespace {
int depth = 0;
constexpr qint64 kShowEveryMs = 50;

// Eats the operator's input to the windows that were open when the operation began.
// Windows it opens itself (a message box, the progress window with its Cancel) and the
// warning popup (a tool window) stay usable, or the operation could never go on.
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
    if (window->property("velaroProgress").toBool() || (window->windowFlags() & Qt::Tool) == Qt::Tool) return false;
    for (const QPointer<QWidget>& w : windows)
      if (w == window) return true;
    return false;
  }
};
InputBlocker* blocker = nullptr;
}  // namespace

LongOperation::LongOperation(Operator& op) : op_(op), busy_(op) {
  outermost_ = depth++ == 0;
  if (!outermost_ || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  blocker = new InputBlocker;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    blocker->windows << top;
    for (QAction* a : top->findChildren<QAction*>())
      if (a->isEnabled()) {
        a->setEnabled(false);
        disabled_ << a;
      }
  }
  qApp->installEventFilter(blocker);
}

LongOperation::~LongOperation() {
  window_.reset();
  --depth;
  if (!outermost_) return;
  if (blocker) {
    qApp->removeEventFilter(blocker);
    delete blocker;
    blocker = nullptr;
  }
  for (const QPointer<QAction>& a : disabled_)
    if (a) a->setEnabled(true);
}

bool LongOperation::running() { return depth > 0; }

void LongOperation::showProgress(const QString& caption, const QString& label, bool cancellable) {
  window_ = op_.progress(caption, label);
  window_->setCancellable(cancellable);
  if (auto* w = dynamic_cast<QWidget*>(window_.get())) w->setProperty("velaroProgress", true);
}

void LongOperation::setMaximum(int maximum) {
  maximum_ = maximum;
  bar_.begin(maximum);
  shown_.start();
  if (window_) window_->setPercent(0);
}

void LongOperation::show(int position) {
  bar_.set(position);
  if (window_ && maximum_ > 0) window_->setPercent(int(qint64(position) * 100 / maximum_));
  op_.processEvents();
  shown_.start();
}

bool LongOperation::step(int position) {
  if (!shown_.isValid() || shown_.elapsed() >= kShowEveryMs || position >= maximum_) show(position);
  return !cancelled();
}

bool LongOperation::cancelled() const { return window_ && window_->cancelled(); }

}  // namespace platform
