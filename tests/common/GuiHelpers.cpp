#include "GuiHelpers.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>

#include "platform/ScriptedOperator.h"
#include "platform/ui/ReportPages.h"

namespace testing {

QStringList reportPages(const platform::ScriptedOperator& op) {
  if (!op.reportShown()) return {};
  return platform::ReportPages(op.lastReport()).pageTexts();
}

QString reportText(const platform::ScriptedOperator& op) {
  return reportPages(op).join(QLatin1Char('\f'));
}

QAction* findAction(QWidget* window, const QString& objectName) {
  if (!window) return nullptr;
  for (QAction* a : window->findChildren<QAction*>())
    if (a->objectName() == objectName) return a;
  return nullptr;
}

QAbstractButton* findButton(QWidget* window, const QString& text) {
  if (!window) return nullptr;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->text().remove(QLatin1Char('&')) == text) return b;
  return nullptr;
}

ModalHandler::ModalHandler(std::function<void(QWidget*)> act, int deadlineMs)
    : act_(std::move(act)), deadlineMs_(deadlineMs) {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) last_ = nullptr;
    if (!modal) return;
    if (modal == last_) {
      if (QDateTime::currentMSecsSinceEpoch() - shownAt_ < deadlineMs_) return;
      QTest::qFail("una finestra modale è rimasta aperta oltre il tempo limite", __FILE__, __LINE__);
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
      last_ = nullptr;
      return;
    }
    last_ = modal;
    shownAt_ = QDateTime::currentMSecsSinceEpoch();
    ++count;
    act_(modal);
    // Closed: a dialog reused for the next showing counts again.
    if (last_ && !last_->isVisible()) last_ = nullptr;
  });
  timer_.start();
}

}  // namespace testing
