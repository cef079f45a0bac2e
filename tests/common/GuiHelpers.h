#pragma once
// Helpers of the window tests: commands started as the operator starts them, and modal
// windows handled with a deadline.

#include <QAction>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace testing {

// The window's action of that object name, or null.
QAction* findAction(QWidget* window, const QString& objectName);

// Acts on each modal window as soon as it is shown, since exec() holds the test until the
// window closes; `act` must close it. A modal window that `act` leaves open (a check inside
// it failed) is closed after `deadlineMs` and the test fails, in seconds rather than at the
// time-out of the whole run.
class ModalHandler {
 public:
  explicit ModalHandler(std::function<void(QWidget*)> act, int deadlineMs = 5000);
  int count = 0;

 private:
  std::function<void(QWidget*)> act_;
  QTimer timer_;
  QPointer<QWidget> last_;
  qint64 shownAt_ = 0;
  int deadlineMs_;
};

}  // namespace testing

// Triggers the command as the operator would: the test fails when the window has no such
// action or when it is disabled.
#define VELARO_TRIGGER(window, name)                                              \
  do {                                                                            \
    QAction* velaroAction_ = testing::findAction((window), QStringLiteral(name)); \
    QVERIFY2(velaroAction_, "comando inesistente: " name);                        \
    QVERIFY2(velaroAction_->isEnabled(), "comando disabilitato: " name);          \
    velaroAction_->trigger();                                                     \
  } while (false)
