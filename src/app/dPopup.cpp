#include "app/dPopup.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>

#include "platform/ui/HtmlPopup.h"

namespace app {

QStringList popupLines(const QString& message) {
  return {
      QStringLiteral("<IMG src=\"INFO\" align=\"middle\">"),
      QStringLiteral("<B><FONT color=\"#FF0000\">Messaggio di avviso dal programma VELARO</FONT></B><BR><BR>"
                     "<BLINK>") +
          message + QStringLiteral("</BLINK><BR><BR><P align=\"center\"><A href=\"close\">CHIUDI</A></P>")};
}

}  // namespace app

TdlgPopup::TdlgPopup(QObject* parent) : QObject(parent), HTMLPopup1(std::make_unique<platform::HtmlPopup>()) {
  platform::HtmlPopup& p = *HTMLPopup1;
  p.setObjectName(QStringLiteral("HTMLPopup1"));
  p.setInitialSize(QSize(150, 150));
  p.move(200, 200);
  p.setBorderWidth(1);
  p.setMargin(4);
  p.setGradient(QColor(0xC0, 0xC0, 0xC0), Qt::white, 40);
  QFont font(QStringLiteral("Tahoma"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  p.setTextFont(font);
  const QIcon info = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
  p.addImage(QStringLiteral("INFO"), info.pixmap(32, 32).toImage());
  connect(&p, &platform::HtmlPopup::anchorClicked, this, &TdlgPopup::HTMLPopup1AnchorClick);
  p.setFocusPolicy(Qt::StrongFocus);
  p.installEventFilter(this);
}

bool TdlgPopup::eventFilter(QObject* watched, QEvent* event) {
  if (watched == HTMLPopup1.get() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      HTMLPopup1AnchorClick(QStringLiteral("close"));
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

namespace {
// Where the popup stands: in the bottom right corner of the window it speaks about, so that
// the first fields of a dialog (top left, where the operator starts again) stay in view.
QPoint popupPosition(const QWidget* popup) {
  const QWidget* over = QApplication::activeModalWidget();
  if (!over || over == popup) over = QApplication::activeWindow();
  if (!over || over == popup || !over->isVisible()) return {200, 200};
  const QRect frame = over->frameGeometry();
  QPoint pos(frame.right() - popup->width() - 12, frame.bottom() - popup->height() - 12);
  if (const QScreen* screen = over->screen()) {
    const QRect area = screen->availableGeometry();
    pos.setX(qBound(area.left(), pos.x(), qMax(area.left(), area.right() - popup->width())));
    pos.setY(qBound(area.top(), pos.y(), qMax(area.top(), area.bottom() - popup->height())));
  }
  return pos;
}
}  // namespace

TdlgPopup::~TdlgPopup() {
  // A caller still waiting is let go rather than left in a loop with no popup.
  for (QEventLoop* loop : loops_) loop->quit();
}

void TdlgPopup::ShowPopup(const QString& message) {
  HTMLPopup1->setHtml(app::popupLines(message).join('\n'));
  wait_ = true;
  QPointer<QWidget> focus = QApplication::focusWidget();
  if (!HTMLPopup1->isVisible()) HTMLPopup1->move(popupPosition(HTMLPopup1.get()));
  // While a modal window is open (the dialog whose check failed) every other window is
  // blocked, and "CHIUDI" with it: the popup is then modal too, on top of that one. Else
  // the operator may go on using the other windows.
  const bool modal =
      QApplication::activeModalWidget() && QApplication::activeModalWidget() != HTMLPopup1.get();
  if (!HTMLPopup1->isVisible()) HTMLPopup1->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  HTMLPopup1->show();
  HTMLPopup1->raise();
  // The keyboard goes to the popup, so that Enter or Esc close it.
  HTMLPopup1->activateWindow();
  HTMLPopup1->setFocus();
  QPointer<TdlgPopup> self(this);
  QEventLoop loop;
  loops_.push_back(&loop);
  // The wait also ends when the application quits, which leaves every event loop.
  loop.exec();
  if (!self) return;
  std::erase(loops_, &loop);
  // Back to the field the operator was in.
  if (focus && !HTMLPopup1->isVisible()) {
    focus->activateWindow();
    focus->setFocus();
  }
}

void TdlgPopup::HTMLPopup1AnchorClick(const QString& anchor) {
  if (anchor != QLatin1String("close")) return;
  HTMLPopup1->hide();
  wait_ = false;
  for (QEventLoop* loop : loops_) loop->quit();
}
