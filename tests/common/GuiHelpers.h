#pragma once
// Helpers of the window tests: commands started as the operator starts them, and modal
// windows handled with a deadline.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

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

// Where the label draws its link to `href`, found as the pointer finds it: the label is
// swept until it reports that link under the pointer. Empty when it shows no such link.
std::optional<QPoint> linkPoint(QLabel* label, const QString& href);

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

// Clicks the label's link to `href` as the operator would: the test fails when the label is
// hidden (in its window) or disabled, or shows no such link.
#define VELARO_FOLLOW_LINK(label, href)                                                             \
  do {                                                                                              \
    QLabel* velaroLabel_ = (label);                                                                 \
    const QString velaroHref_ = (href);                                                             \
    QVERIFY2(velaroLabel_, "etichetta inesistente: " #label);                                       \
    QVERIFY2(velaroLabel_->isVisibleTo(velaroLabel_->window()), "etichetta nascosta: " #label);     \
    QVERIFY2(velaroLabel_->isEnabled(), "etichetta disabilitata: " #label);                         \
    const std::optional<QPoint> velaroPoint_ = testing::linkPoint(velaroLabel_, velaroHref_);       \
    QVERIFY2(velaroPoint_, qPrintable(QStringLiteral("collegamento inesistente: ") + velaroHref_)); \
    QTest::mouseClick(velaroLabel_, Qt::LeftButton, Qt::NoModifier, *velaroPoint_);                 \
  } while (false)

// Double-clicks the row of `index` in the view as the operator would: the test fails when the
// view is hidden (in its window) or disabled, or the row is not in sight.
#define VELARO_DOUBLE_CLICK(view, index)                                                                    \
  do {                                                                                                      \
    QAbstractItemView* velaroView_ = (view);                                                                \
    const QModelIndex velaroIndex_ = (index);                                                               \
    QVERIFY2(velaroView_, "elenco inesistente: " #view);                                                    \
    QVERIFY2(velaroView_->isVisibleTo(velaroView_->window()), "elenco nascosto: " #view);                   \
    QVERIFY2(velaroView_->isEnabled(), "elenco disabilitato: " #view);                                      \
    const QRect velaroRect_ = velaroView_->visualRect(velaroIndex_);                                        \
    QVERIFY2(velaroView_->viewport()->rect().contains(velaroRect_.center()), "riga non visibile: " #index); \
    QTest::mouseClick(velaroView_->viewport(), Qt::LeftButton, Qt::NoModifier, velaroRect_.center());       \
    QTest::mouseDClick(velaroView_->viewport(), Qt::LeftButton, Qt::NoModifier, velaroRect_.center());      \
  } while (false)

// Brings the page of that title to the front with a click on its tab, as the operator would:
// the test fails when the tabs are hidden (in their window) or there is no such page, or its
// tab is disabled.
#define VELARO_SELECT_TAB(tabs, title)                                                                       \
  do {                                                                                                       \
    QTabWidget* velaroTabs_ = (tabs);                                                                        \
    QVERIFY2(velaroTabs_, "schede inesistenti: " #tabs);                                                     \
    QVERIFY2(velaroTabs_->isVisibleTo(velaroTabs_->window()), "schede nascoste: " #tabs);                    \
    int velaroTab_ = -1;                                                                                     \
    for (int i = 0; i < velaroTabs_->count(); ++i)                                                           \
      if (velaroTabs_->tabText(i).remove(QLatin1Char('&')) == QStringLiteral(title)) velaroTab_ = i;         \
    QVERIFY2(velaroTab_ >= 0, "scheda inesistente: " title);                                                 \
    QVERIFY2(velaroTabs_->isTabEnabled(velaroTab_), "scheda disabilitata: " title);                          \
    QTabBar* velaroBar_ = velaroTabs_->tabBar();                                                             \
    QTest::mouseClick(velaroBar_, Qt::LeftButton, Qt::NoModifier, velaroBar_->tabRect(velaroTab_).center()); \
    QCOMPARE(velaroTabs_->currentIndex(), velaroTab_);                                                       \
  } while (false)
