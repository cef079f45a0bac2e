#pragma once
// The program's help viewer: a window with the HTML pages of the guide, back, forward
// and the contents page. Links between pages stay inside the viewer; links to the web
// open in the browser of the system.

#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace platform {

class HelpViewer : public QWidget {
  Q_OBJECT
 public:
  // home: the contents page (a local HTML file).
  explicit HelpViewer(const QUrl& home, QWidget* parent = nullptr);

  void showHome();
  QUrl source() const;
  QTextBrowser* browser() const { return browser_; }

 private:
  QUrl home_;
  QTextBrowser* browser_;
  QToolButton* back_;
  QToolButton* forward_;
};

}  // namespace platform
