/*
 * setHtml keeps the text, and rebuild cuts it with splitBlinkParts into parts, each parsed into a
 * document of its own that takes pictures from images_. layoutParts stacks the parts at one shared
 * width and resizes the window to fit. paintEvent draws the banded shade, the border and each
 * part, leaving blinking parts out while blinkOn_ is off; the timer flips blinkOn_. Mouse moves
 * find the anchor under the pointer, and setHovered reparses the parts to mark it; a left release
 * on an anchor emits anchorClicked.
 */
#include "platform/ui/HtmlPopup.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

namespace platform {

namespace {
// Group 1 holds the slash, so it is empty for <BLINK> and "/" for </BLINK>.
const QRegularExpression kBlinkTag(QStringLiteral("<(/?)blink\\s*>"),
                                   QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kTrailingBr(QStringLiteral("<br\\s*/?>\\s*$"),
                                     QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kLeadingBr(QStringLiteral("^\\s*<br\\s*/?>"),
                                    QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kFirstItem(QStringLiteral("(<br\\s*/?>\\s*)?<li\\b"),
                                    QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kLeadingBrsBeforeBlock(
    QStringLiteral("^\\s*((?:<br\\s*/?>\\s*)+)(?=<(?:p|div|ul|ol)\\b)"),
    QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kBrBeforeBlock(QStringLiteral("<br\\s*/?>\\s*(?=<(?:p|div|ul|ol)\\b)"),
                                        QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kAnyBr(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
const QRegularExpression kList(QStringLiteral("<[uo]l\\b"), QRegularExpression::CaseInsensitiveOption);

// The messages of the program write a list as a heading followed by bare <LI> items; the
// rich-text engine wants them inside a list, which also starts on a line of its own (so a
// <BR> right before the first item would leave an empty line).
QString gatherItems(QString html) {
  if (html.contains(kList)) return html;
  const QRegularExpressionMatch m = kFirstItem.match(html);
  if (!m.hasMatch()) return html;
  // "Scegli:<BR><LI>uno<LI>due" becomes "Scegli:<ul ...><li>uno<LI>due</ul>": the break goes with
  // the match, and the closing tag goes at the very end, so all that follows the first item falls
  // inside the list.
  html.replace(
      m.capturedStart(), m.capturedLength(),
      QStringLiteral(
          "<ul style=\"margin-top:0px; margin-bottom:0px; margin-left:0px; -qt-list-indent:1;\"><li"));
  return html + QStringLiteral("</ul>");
}

// The messages count lines as a line printer would: each <BR> ends a line, and a block
// (paragraph, list) starts on the next one. The rich-text engine also starts a line of its
// own after a run of breaks that is followed by a block, so one break of such a run goes;
// breaks that open a part stand alone and become empty lines.
QString breaksAsLines(QString html) {
  // Breaks that open the part before a block each become an empty line: "<BR><BR><P>x" becomes two
  // empty divs before "<P>x".
  if (const QRegularExpressionMatch m = kLeadingBrsBeforeBlock.match(html); m.hasMatch()) {
    const qsizetype breaks = m.captured(1).count(kAnyBr);
    html.replace(m.capturedStart(1), m.capturedLength(1),
                 QStringLiteral("<div>&nbsp;</div>").repeated(breaks));
  }
  // Of a run inside the text, only the last break before a block is removed: "a<BR><BR><P>b"
  // becomes "a<BR><P>b".
  return html.replace(kBrBeforeBlock, QString());
}

// Pictures come from the popup's own store, by name.
class PopupDocument : public QTextDocument {
 public:
  // images_ refers to the popup's own hash, so documents see images added later whenever they are
  // parsed again.
  PopupDocument(const QHash<QString, QImage>& images, QObject* parent)
      : QTextDocument(parent), images_(images) {}

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    if (type == QTextDocument::ImageResource) {
      const auto it = images_.constFind(name.toString());
      if (it != images_.constEnd()) return *it;
    }
    return QTextDocument::loadResource(type, name);
  }

 private:
  const QHash<QString, QImage>& images_;
};
}  // namespace

std::vector<HtmlPopupPart> splitBlinkParts(const QString& html) {
  std::vector<HtmlPopupPart> parts;
  bool blink = false;
  qsizetype from = 0;
  auto add = [&](qsizetype to) { parts.push_back({html.mid(from, to - from), blink}); };
  for (auto it = kBlinkTag.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const bool opens = m.captured(1).isEmpty();
    // Nested or stray tags change nothing: in "<BLINK>a<BLINK>b</BLINK>" the second opening tag is
    // skipped and stays in the part's text.
    if (opens == blink) continue;  // a tag that changes nothing
    // Each part ends where a tag starts, and the next begins after it.
    add(m.capturedStart());
    from = m.capturedEnd();
    blink = opens;
  }
  add(html.size());
  // Each cut starts a new line by itself: the break that did so in the running text goes.
  for (size_t i = 1; i < parts.size(); ++i) {
    QString& before = parts[i - 1].html;
    QString& after = parts[i].html;
    // Only one break per cut goes: the one ending the earlier part, or else the one starting the
    // later part. In "Attenzione<BR><BLINK>ora</BLINK>" the break after "Attenzione" is removed.
    const QRegularExpressionMatch end = kTrailingBr.match(before);
    if (end.hasMatch())
      before.truncate(end.capturedStart());
    else if (const QRegularExpressionMatch start = kLeadingBr.match(after); start.hasMatch())
      after.remove(0, start.capturedLength());
  }
  std::vector<HtmlPopupPart> kept;
  for (HtmlPopupPart& p : parts)
    if (!p.html.trimmed().isEmpty()) kept.push_back({breaksAsLines(gatherItems(p.html)), p.blink});
  return kept;
}

HtmlPopup::HtmlPopup(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      blinkTimer_(new QTimer(this)) {
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  // Needed for mouseMoveEvent to arrive with no button pressed, which the hover highlight depends
  // on.
  setMouseTracking(true);
  font_ = font();
  blinkTimer_->setInterval(500);
  // Each timeout flips the phase, so at the default 500 ms the parts show for half a second and
  // hide for half a second.
  connect(blinkTimer_, &QTimer::timeout, this, [this] {
    blinkOn_ = !blinkOn_;
    update();
  });
}

HtmlPopup::~HtmlPopup() = default;

void HtmlPopup::setBorderWidth(int pixels) {
  border_ = pixels;
  layoutParts();
}

void HtmlPopup::setMargin(int pixels) {
  margin_ = pixels;
  layoutParts();
}

void HtmlPopup::setGradient(const QColor& from, const QColor& to, int steps) {
  from_ = from;
  to_ = to;
  // At least one band, so the divisions in paintEvent never divide by zero.
  steps_ = qMax(1, steps);
  update();
}

void HtmlPopup::setTextFont(const QFont& font) {
  font_ = font;
  rebuild();
}

void HtmlPopup::setBlinkInterval(int ms) {
  blinkTimer_->setInterval(ms);
}

void HtmlPopup::addImage(const QString& name, const QImage& image) {
  images_.insert(name, image);
  rebuild();
}

void HtmlPopup::setHtml(const QString& html) {
  html_ = html;
  // The old hover belongs to the old text: no anchor stays marked, and blinking parts start out
  // shown.
  hovered_.clear();
  unsetCursor();
  blinkOn_ = true;
  rebuild();
}

void HtmlPopup::rebuild() {
  parts_.clear();
  for (HtmlPopupPart& p : splitBlinkParts(html_)) {
    Part part;
    part.html = p.html;
    part.blink = p.blink;
    part.doc = std::make_unique<PopupDocument>(images_, nullptr);
    part.doc->setDefaultFont(font_);
    part.doc->setDocumentMargin(0);
    // Links take their colour from the application's palette when the HTML is parsed; the
    // popup's light background needs its own.
    part.doc->setDefaultStyleSheet(
        QStringLiteral("p { margin-top: 0px; margin-bottom: 0px; } a { color: #0000C0; }"));
    part.doc->setHtml(part.html);
    parts_.push_back(std::move(part));
  }
  // A hover that survives a rebuild, as after addImage or setTextFont, is marked again.
  if (!hovered_.isEmpty())
    for (Part& part : parts_) highlight(part, hovered_);
  const bool anyBlink = std::any_of(parts_.begin(), parts_.end(), [](const Part& p) { return p.blink; });
  // While the popup is hidden, the timer is left alone; showEvent starts it when the popup
  // appears.
  if (anyBlink && isVisible())
    blinkTimer_->start();
  else if (!anyBlink)
    blinkTimer_->stop();
  layoutParts();
}

void HtmlPopup::layoutParts() {
  // Sized to the content, but a long line wraps rather than leave the screen.
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  // On a screen 1920 pixels wide the width is capped at 1152; with no screen at all, the cap is
  // 800.
  const qreal maxWidth = screen ? screen->availableGeometry().width() * 0.6 : 800.0;
  qreal width = 0;
  for (Part& p : parts_) {
    // With no set width, idealWidth gives the width of the longest unwrapped line.
    p.doc->setTextWidth(-1);
    width = qMax(width, qMin(p.doc->idealWidth(), maxWidth));
  }
  const int inner = border_ + margin_;
  int y = inner;
  for (Part& p : parts_) {
    // Every part gets the same width, so they line up, and each is placed below the one before at
    // its wrapped height.
    p.doc->setTextWidth(width);
    p.offset = QPoint(inner, y);
    y += qCeil(p.doc->size().height());
  }
  // With width 200.3, border 1 and margin 4, the window is 201 + 10 = 211 wide. With no parts, the
  // window keeps its size, such as the initial size.
  if (!parts_.empty()) resize(qCeil(width) + 2 * inner, y + inner);
  update();
}

void HtmlPopup::highlight(Part& part, const QString& anchor) {
  QTextCharFormat lit;
  lit.setForeground(QColor(0xC0, 0x00, 0x00));
  lit.setBackground(QColor(0xFF, 0xF2, 0xB0));
  for (QTextBlock b = part.doc->begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      // Only fragments whose link target equals the anchor are marked, in dark red on pale yellow;
      // merging keeps their font.
      if (!f.isValid() || f.charFormat().anchorHref() != anchor) continue;
      QTextCursor c(part.doc.get());
      c.setPosition(f.position());
      c.setPosition(f.position() + f.length(), QTextCursor::KeepAnchor);
      c.mergeCharFormat(lit);
    }
  }
}

void HtmlPopup::setHovered(const QString& anchor) {
  if (anchor == hovered_) return;
  hovered_ = anchor;
  setCursor(anchor.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // Formats are put back by laying the text out afresh.
  for (Part& part : parts_) {
    // Parsing the HTML again drops the old marks, so only the new anchor ends up marked; the
    // layout is then redone.
    part.doc->setHtml(part.html);
    if (!anchor.isEmpty()) highlight(part, anchor);
  }
  layoutParts();
}

const HtmlPopup::Part* HtmlPopup::partAt(const QPoint& pos) const {
  for (const Part& p : parts_) {
    const QRect r(p.offset, p.doc->size().toSize());
    if (r.contains(pos)) return &p;
  }
  return nullptr;
}

QString HtmlPopup::anchorAt(const QPoint& pos) const {
  const Part* p = partAt(pos);
  // A blinking part in its hidden phase has no anchors, so a link there can be neither hovered nor
  // clicked.
  if (!p || (p->blink && !blinkOn_)) return {};
  return p->doc->documentLayout()->anchorAt(QPointF(pos - p->offset));
}

QRect HtmlPopup::anchorRect(const QString& anchor) const {
  QRect out;
  for (const Part& p : parts_) {
    for (QTextBlock b = p.doc->begin(); b.isValid(); b = b.next()) {
      const QRectF blockRect = p.doc->documentLayout()->blockBoundingRect(b);
      const QTextLayout* layout = b.layout();
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.isValid() || f.charFormat().anchorHref() != anchor) continue;
        const int start = f.position() - b.position();
        const int end = start + f.length();
        for (int i = 0; i < layout->lineCount(); ++i) {
          const QTextLine line = layout->lineAt(i);
          // Lines that share nothing with the anchor's range [start, end) are skipped.
          if (line.textStart() + line.textLength() <= start || line.textStart() >= end) continue;
          const qreal x1 = line.cursorToX(qMax(start, line.textStart()));
          const qreal x2 = line.cursorToX(qMin(end, line.textStart() + line.textLength()));
          // qMin and qAbs give a proper rectangle even when the end lies left of the start, as in
          // right-to-left text.
          const QRectF r(blockRect.left() + qMin(x1, x2), blockRect.top() + line.y(), qAbs(x2 - x1),
                         line.height());
          // The pieces on every line and in every part are joined into one bounding rectangle in
          // window coordinates.
          out |= r.toAlignedRect().translated(p.offset);
        }
      }
    }
  }
  return out;
}

QString HtmlPopup::plainText() const {
  QStringList lines;
  for (const Part& p : parts_) lines << p.doc->toPlainText();
  return lines.join('\n');
}

void HtmlPopup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The shade goes across in bands, as many as the steps.
  const int w = width();
  for (int i = 0; i < steps_; ++i) {
    // With 40 steps, band 0 takes the from colour and band 39 the to colour; a single step paints
    // all of it in the from colour.
    const qreal t = steps_ == 1 ? 0 : qreal(i) / (steps_ - 1);
    const QColor c = QColor::fromRgbF(from_.redF() + (to_.redF() - from_.redF()) * t,
                                      from_.greenF() + (to_.greenF() - from_.greenF()) * t,
                                      from_.blueF() + (to_.blueF() - from_.blueF()) * t);
    // Integer edges cover the width exactly: 100 pixels in 40 bands gives bands of 2 or 3 pixels,
    // the first from 0 to 2 and the second from 2 to 5.
    const int x1 = w * i / steps_;
    const int x2 = w * (i + 1) / steps_;
    painter.fillRect(QRect(x1, 0, x2 - x1, height()), c);
  }
  if (border_ > 0) {
    painter.setPen(QPen(Qt::black, border_));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the outline, so moving it in by half its width keeps the whole border
    // inside the window: a 1-pixel border is drawn at 0.5.
    const qreal half = border_ / 2.0;
    painter.drawRect(QRectF(half, half, width() - border_, height() - border_));
  }
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  // Fixed black text and blue links suit the light shade, whatever the application's palette.
  context.palette.setColor(QPalette::Text, Qt::black);
  context.palette.setColor(QPalette::Link, QColor(0x00, 0x00, 0xC0));
  for (const Part& p : parts_) {
    // A hidden blinking part keeps its place; only its drawing is skipped.
    if (p.blink && !blinkOn_) continue;
    painter.save();
    painter.translate(p.offset);
    p.doc->documentLayout()->draw(&painter, context);
    painter.restore();
  }
}

void HtmlPopup::mouseMoveEvent(QMouseEvent* event) {
  setHovered(anchorAt(event->position().toPoint()));
  QWidget::mouseMoveEvent(event);
}

void HtmlPopup::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // The anchor is the one under the pointer at release, not at press.
    const QString anchor = anchorAt(event->position().toPoint());
    if (!anchor.isEmpty()) emit anchorClicked(anchor);
  }
  QWidget::mouseReleaseEvent(event);
}

void HtmlPopup::leaveEvent(QEvent* event) {
  // Leaving the window clears the mark and the pointing cursor.
  setHovered({});
  QWidget::leaveEvent(event);
}

void HtmlPopup::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  blinkOn_ = true;
  if (std::any_of(parts_.begin(), parts_.end(), [](const Part& p) { return p.blink; })) blinkTimer_->start();
}

void HtmlPopup::hideEvent(QHideEvent* event) {
  // Together with showEvent and rebuild, this keeps the timer running only while the popup is
  // visible.
  blinkTimer_->stop();
  QWidget::hideEvent(event);
}

}  // namespace platform
