/*
 * Keeps top-level windows inside their screen's available area. installScreenFit puts one filter
 * on qApp, and each Show of a top-level window other than a popup, tooltip or splash screen runs
 * fitToScreen. fitToScreen caps the minimum and current size to the room left after the frame,
 * then moves the frame back inside.
 */
#include "platform/ui/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QWidget>

namespace platform::ui {

namespace {
class ScreenFit : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      const Qt::WindowType type = w->windowType();
      if (w->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen)
        fitToScreen(w);
    }
    // Returning false lets the Show go on to the window.
    return false;
  }
};
}  // namespace

void fitToScreen(QWidget* window) {
  const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame the window manager adds (none known before the window is first shown).
  const QSize frame = window->frameGeometry().size() - window->geometry().size();
  // Room is the area less the frame, at least 100x100: a 1920x1040 area with a 16x39 frame gives
  // 1904x1001.
  const QSize room = (area.size() - frame).expandedTo(QSize(100, 100));
  if (window->minimumWidth() > room.width() || window->minimumHeight() > room.height())
    window->setMinimumSize(window->minimumSize().boundedTo(room));
  if (!window->isMaximized() && (window->width() > room.width() || window->height() > room.height()))
    window->resize(window->size().boundedTo(room));
  // Inside the area: a window partly off the screen comes back in.
  QRect g = window->frameGeometry();
  if (area.contains(g)) return;
  QPoint at = g.topLeft();
  // For a frame wider than the area the upper bound falls below area.left(), and qMax pins the
  // window to the left edge.
  at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() - g.width() + 1)));
  at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() - g.height() + 1)));
  window->move(at);
}

void installScreenFit() {
  static ScreenFit* fit = nullptr;
  // The static pointer makes later calls do nothing.
  if (fit || !qApp) return;
  fit = new ScreenFit(qApp);
  qApp->installEventFilter(fit);
}

QScrollArea* scrollable(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(content->objectName() + QStringLiteral("Scroll"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setWidget(content);
  return area;
}

}  // namespace platform::ui
