#pragma once
// A small always-on-top window that shows a fragment of HTML: frameless, with a thin
// border and a background shaded from grey to white, sized to its content, links that
// light up under the pointer and report their anchor when clicked. Text between <BLINK>
// and </BLINK> blinks (each such part is laid out as lines of its own). Pictures named in
// <IMG src="NAME"> come from the images added with addImage. It never hides by itself.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

class QTextDocument;
class QTimer;

namespace platform {

class HtmlPopup : public QWidget {
  Q_OBJECT
 public:
  explicit HtmlPopup(QWidget* parent = nullptr);
  ~HtmlPopup() override;

  void setHtml(const QString& html);
  QString html() const { return html_; }
  void addImage(const QString& name, const QImage& image);

  // Look, with the defaults of the program's popup.
  void setBorderWidth(int pixels);
  void setMargin(int pixels);
  void setGradient(const QColor& from, const QColor& to, int steps);
  void setTextFont(const QFont& font);
  void setBlinkInterval(int ms);
  // The size before the first text is laid out.
  void setInitialSize(const QSize& size) { resize(size); }

  // Whether the blinking parts are drawn at this moment.
  bool blinkVisible() const { return blinkOn_; }
  // Where an anchor is drawn, in the window's coordinates (empty when it is not shown).
  QRect anchorRect(const QString& anchor) const;
  QString anchorAt(const QPoint& pos) const;
  QString hoveredAnchor() const { return hovered_; }
  // The plain text of the parts, blinking ones included (for logs and tests).
  QString plainText() const;

 signals:
  void anchorClicked(const QString& anchor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Part {
    QString html;
    bool blink = false;
    std::unique_ptr<QTextDocument> doc;
    QPoint offset;
  };
  void rebuild();
  void layoutParts();
  void setHovered(const QString& anchor);
  void highlight(Part& part, const QString& anchor);
  const Part* partAt(const QPoint& pos) const;

  QString html_;
  std::vector<Part> parts_;
  QHash<QString, QImage> images_;
  int border_ = 1;
  int margin_ = 4;
  QColor from_ = QColor(0xC0, 0xC0, 0xC0);
  QColor to_ = Qt::white;
  int steps_ = 40;
  QFont font_;
  QTimer* blinkTimer_;
  bool blinkOn_ = true;
  QString hovered_;
};

// The HTML as the popup lays it out: <LI> items that stand outside a list are gathered
// into one, and the text is cut at the <BLINK> tags into parts (blink: whether the part
// sits between <BLINK> and </BLINK>). Line breaks at the edges of a cut are dropped where
// the cut itself starts a new line.
struct HtmlPopupPart {
  QString html;
  bool blink = false;
};
std::vector<HtmlPopupPart> splitBlinkParts(const QString& html);

}  // namespace platform
