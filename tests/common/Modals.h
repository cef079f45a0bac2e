#pragma once
// Drives modal windows from a test: exec() holds the test until the window closes, so each
// queued action runs as soon as a new modal window comes to the front (a nested one, or the
// outer one again when a nested one closed). A watchdog closes whatever is still open after
// the deadline, so that a test that lost its way fails instead of hanging.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace testing {

class Modals : public QObject {
 public:
  explicit Modals(int deadlineMs = 60000) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
    watchdog_.setSingleShot(true);
    QObject::connect(&watchdog_, &QTimer::timeout, [this] {
      timedOut = true;
      actions_.clear();
      while (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        d->done(QDialog::Rejected);
        d->hide();
      }
    });
    watchdog_.start(deadlineMs);
  }
  // The next modal window to come to the front gets `act` (which runs from the event loop,
  // so it may open further modal windows).
  void then(std::function<void(QWidget*)> act) { actions_.append(std::move(act)); }
  bool pending() const { return !actions_.isEmpty(); }
  bool timedOut = false;

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
      last_ = nullptr;
      return;
    }
    if (modal == last_ || actions_.isEmpty()) return;
    last_ = modal;
    // A window reused for the next showing counts again once it has been hidden, even when
    // no event loop ran in between.
    modal->installEventFilter(this);
    auto act = actions_.takeFirst();
    QPointer<QWidget> target(modal);
    QTimer::singleShot(0, modal, [act, target] {
      if (target) act(target);
    });
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched == last_) last_ = nullptr;
    return false;
  }
  QList<std::function<void(QWidget*)>> actions_;
  QTimer timer_;
  QTimer watchdog_;
  QPointer<QWidget> last_;
};

}  // namespace testing
