#include "platform/ui/Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace platform {

void applyOfficeTheme(QApplication& app) {
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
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
  app.setPalette(p);
}

}  // namespace platform
