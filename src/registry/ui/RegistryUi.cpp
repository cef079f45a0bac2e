/*
 * Builders that give the registry windows one look: fixed toolbars of 24-pixel icons with captions
 * beneath, the actions on them, and grids read one whole row at a time.
 */
#include "registry/ui/RegistryUi.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QToolBar>

namespace registry::ui {

QToolBar* makeToolBar(QWidget* parent, const QString& objectName) {
  auto* bar = new QToolBar(parent);
  bar->setObjectName(objectName);
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  bar->setIconSize(QSize(24, 24));
  return bar;
}

QAction* addTool(QToolBar* bar, const QString& objectName, const QString& caption, const QString& icon,
                 QStyle::StandardPixmap fallback) {
  QIcon picture(QStringLiteral(":/icons/%1.png").arg(icon));
  // An icon that loaded nothing from the resources has no sizes, so the style's standard picture
  // is used instead, as it is for an empty name.
  if (icon.isEmpty() || picture.availableSizes().isEmpty())
    picture = QApplication::style()->standardIcon(fallback);
  auto* action = bar->addAction(picture, caption);
  action->setObjectName(objectName);
  return action;
}

void makeReadOnlyList(QTableView* view) {
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAlternatingRowColors(true);
  view->verticalHeader()->hide();
  // Rows a little taller than the font: its height plus 6 pixels.
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  view->horizontalHeader()->setHighlightSections(false);
  view->setWordWrap(false);
}

}  // namespace registry::ui
