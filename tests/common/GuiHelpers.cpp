/*
 * Finds what a window test acts on: actions by object name, buttons by their shown text, and the
 * spot where a label draws a link. It also reads the pages of the last report as text.
 * ModalHandler polls every 5 ms for the active modal window and hands each newly shown one to its
 * action once.
 */
#include "GuiHelpers.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QMouseEvent>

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

std::optional<QPoint> linkPoint(QLabel* label, const QString& href) {
  QString hovered;
  const QMetaObject::Connection seen =
      QObject::connect(label, &QLabel::linkHovered, [&hovered](const QString& link) { hovered = link; });
  std::optional<QPoint> found;
  // A step finer than the smallest text a link is drawn in.
  const int step = 3;
  // Samples every third pixel from (1,1), row by row, sending a plain mouse move to each point and
  // stopping at the first point where the label reported the wanted link; a label 10 wide and 7
  // high is tried at x 1, 4, 7 and y 1, 4.
  for (int y = step / 2; y < label->height() && !found; y += step)
    for (int x = step / 2; x < label->width() && !found; x += step) {
      const QPoint at(x, y);
      QMouseEvent move(QEvent::MouseMove, at, label->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
      QCoreApplication::sendEvent(label, &move);
      if (hovered == href) found = at;
    }
  QObject::disconnect(seen);
  return found;
}

ModalHandler::ModalHandler(std::function<void(QWidget*)> act, int deadlineMs)
    : act_(std::move(act)), deadlineMs_(deadlineMs) {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) last_ = nullptr;
    if (!modal) return;
    // When the same window is still up after deadlineMs, it fails the test, rejects or closes the
    // window and forgets it.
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
