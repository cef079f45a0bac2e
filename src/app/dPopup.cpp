#include "app/dPopup.h"

#include "platform/ui/HtmlPopup.h"

#include <QApplication>
#include <QEventLoop>
#include <QStyle>

namespace app {

QStringList popupLines(const QString& message) {
  return {QStringLiteral("<IMG src=\"INFO\" align=\"middle\">"),
          QStringLiteral("<B><FONT color=\"#FF0000\">Messaggio di avviso dal programma VELARO</FONT></B><BR><BR>"
                         "<BLINK>") +
              message +
              QStringLiteral("</BLINK><BR><BR><P align=\"center\"><A href=\"close\">CHIUDI</A></P>")};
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
}

TdlgPopup::~TdlgPopup() {
  // A caller still waiting is let go rather than left in a loop with no popup.
  for (QEventLoop* loop : loops_) loop->quit();
}

void TdlgPopup::ShowPopup(const QString& message) {
  HTMLPopup1->setHtml(app::popupLines(message).join('\n'));
  wait_ = true;
  HTMLPopup1->move(200, 200);
  // While a modal window is open (the dialog whose check failed) every other window is
  // blocked, and "CHIUDI" with it: the popup is then modal too, on top of that one. Else
  // the operator may go on using the other windows.
  const bool modal = QApplication::activeModalWidget() && QApplication::activeModalWidget() != HTMLPopup1.get();
  if (!HTMLPopup1->isVisible()) HTMLPopup1->setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
  HTMLPopup1->show();
  HTMLPopup1->raise();
  QPointer<TdlgPopup> self(this);
  QEventLoop loop;
  loops_.push_back(&loop);
  // The wait also ends when the application quits, which leaves every event loop.
  loop.exec();
  if (!self) return;
  std::erase(loops_, &loop);
}

void TdlgPopup::HTMLPopup1AnchorClick(const QString& anchor) {
  if (anchor != QLatin1String("close")) return;
  HTMLPopup1->hide();
  wait_ = false;
  for (QEventLoop* loop : loops_) loop->quit();
}
