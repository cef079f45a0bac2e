#pragma once
// Helpers of the window tests: commands started as the operator starts them, and modal
// windows handled with a deadline.

#include <QAbstractButton>
#include <QAction>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace platform {
class ScriptedOperator;
}

namespace testing {

// The pages of the last report `op` was shown, as plain text as they are painted (heading
// rows and footers included); empty while none has been shown. reportText: the pages
// joined by a form feed.
QStringList reportPages(const platform::ScriptedOperator& op);
QString reportText(const platform::ScriptedOperator& op);

// The window's action of that object name, or null.
QAction* findAction(QWidget* window, const QString& objectName);
// The window's button that shows this text (without the "&" of its key), or null.
QAbstractButton* findButton(QWidget* window, const QString& text);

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

// Clicks the button as the operator would: the test fails when there is no such button, or
// when it is hidden (in its window) or disabled.
#define VELARO_CLICK(button)                                                                      \
  do {                                                                                            \
    QAbstractButton* velaroButton_ = (button);                                                    \
    QVERIFY2(velaroButton_, "pulsante inesistente: " #button);                                    \
    QVERIFY2(velaroButton_->isVisibleTo(velaroButton_->window()), "pulsante nascosto: " #button); \
    QVERIFY2(velaroButton_->isEnabled(), "pulsante disabilitato: " #button);                      \
    velaroButton_->click();                                                                       \
  } while (false)
