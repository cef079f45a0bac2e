#pragma once
// Small pieces the registry's windows share: their toolbars and grids.

#include <QIcon>
#include <QString>
#include <QStyle>

class QAction;
class QTableView;
class QToolBar;
class QWidget;

namespace registry::ui {

// A toolbar of large buttons with the caption under the icon.
QToolBar* makeToolBar(QWidget* parent, const QString& objectName);
// An action of such a toolbar; `icon` is one of the program's command icons, `fallback`
// the system's picture when the program has none of that name.
QAction* addTool(QToolBar* bar, const QString& objectName, const QString& caption, const QString& icon,
                 QStyle::StandardPixmap fallback);
// A read-only list: whole rows selected one at a time, no editing in place.
void makeReadOnlyList(QTableView* view);

}  // namespace registry::ui
