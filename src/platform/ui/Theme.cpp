#include "platform/ui/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace platform {

namespace {
// On the dark colours the style's own check boxes and radio buttons are dark wells with a
// dark rim: the rim is drawn again in a light colour (the highlight colour when checked),
// so that a box, and whether it is checked, can be seen at a glance.
class OfficeStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) return;
    const bool enabled = option->state & State_Enabled;
    const bool on = option->state & (State_On | State_NoChange);
    QColor rim = enabled ? QColor(0xa8, 0xb2, 0xc0) : QColor(0x5c, 0x63, 0x6e);
    if (on && enabled) rim = option->palette.color(QPalette::Highlight).lighter(130);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(rim, 1.5));
    painter->setBrush(Qt::NoBrush);
    const QRectF r = QRectF(option->rect).adjusted(1, 1, -1, -1);
    if (element == PE_IndicatorRadioButton) {
      painter->drawEllipse(r);
      if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(enabled ? option->palette.color(QPalette::Highlight).lighter(130) : rim);
        const qreal d = r.width() * 0.25;
        painter->drawEllipse(r.adjusted(d, d, -d, -d));
      }
    } else {
      painter->drawRoundedRect(r, 2, 2);
    }
    painter->restore();
  }
};
}  // namespace

void applyOfficeTheme(QApplication& app) {
  app.setStyle(new OfficeStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
  const QColor window(0x2b, 0x30, 0x38);
  const QColor base(0x1f, 0x23, 0x29);
  const QColor alternate(0x27, 0x2c, 0x33);
  const QColor text(0xe6, 0xe9, 0xee);
  const QColor disabled(0x7a, 0x80, 0x8a);
  const QColor highlight(0x3d, 0x8e, 0xd6);
  QPalette p;
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, alternate);
  p.setColor(QPalette::ToolTipBase, QColor(0x38, 0x3f, 0x4a));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x36, 0x3c, 0x46));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, QColor(0xff, 0x6b, 0x6b));
  p.setColor(QPalette::Light, QColor(0x45, 0x4c, 0x57));
  p.setColor(QPalette::Midlight, QColor(0x3a, 0x40, 0x4a));
  p.setColor(QPalette::Mid, QColor(0x25, 0x29, 0x30));
  p.setColor(QPalette::Dark, QColor(0x18, 0x1b, 0x20));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Highlight, highlight);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x7c, 0xb8, 0xf0));
  p.setColor(QPalette::LinkVisited, QColor(0xb0, 0x9c, 0xe8));
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
    p.setColor(QPalette::Disabled, role, disabled);
  p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x44, 0x4a, 0x54));
  // A disabled field has no well of its own: it takes the colour of the window, so that it
  // is not taken for one that can be typed in.
  p.setColor(QPalette::Disabled, QPalette::Base, window);
  p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x31, 0x36, 0x3e));
  app.setPalette(p);
}

}  // namespace platform
