#include "platform/ui/ReportPages.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>

namespace platform {

namespace {
constexpr double kDpi = 96.0;
constexpr double mm(double millimetres) {
  return millimetres * kDpi / 25.4;
}
constexpr double kFooterBaseline = mm(297 - 10);

QFont reportFont(double points) {
  QFont font;
  // DejaVu where it is installed, Arial on Windows: both have every Italian letter.
  font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica")});
  font.setPointSizeF(points);
  return font;
}

// A paint device that keeps the text painted on it with its position, for pageTexts().
class TextRecorder : public QPaintDevice {
 public:
  struct Piece {
    QPointF at;
    QString text;
  };

  class Engine : public QPaintEngine {
   public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
      if (state.state() & QPaintEngine::DirtyTransform) transform_ = state.transform();
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
      const QPointF at = transform_.map(p);
      // The document is drawn with a clip to one page's body; lines of the next page that
      // the layout still hands over are dropped here as the clip would drop them.
      if (!window_.isNull() && (at.y() < window_.top() || at.y() > window_.bottom())) return;
      pieces.append({at, item.text()});
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    Type type() const override { return QPaintEngine::User; }

    void setWindow(const QRectF& window) { window_ = window; }
    QList<Piece> pieces;

   private:
    QTransform transform_;
    QRectF window_;
  };

  QPaintEngine* paintEngine() const override { return &engine_; }
  Engine& engine() { return engine_; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return int(ReportPages::pageSize().width());
      case PdmHeight:
        return int(ReportPages::pageSize().height());
      case PdmWidthMM:
        return 210;
      case PdmHeightMM:
        return 297;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return int(kDpi);
      case PdmNumColors:
        return 256;
      case PdmDepth:
        return 32;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  mutable Engine engine_;
};

QString joinLines(QList<TextRecorder::Piece> pieces) {
  std::stable_sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) {
    if (std::abs(a.at.y() - b.at.y()) > 2.0) return a.at.y() < b.at.y();
    return a.at.x() < b.at.x();
  });
  QStringList lines;
  QStringList line;
  double y = -1e9;
  for (const auto& piece : pieces) {
    if (std::abs(piece.at.y() - y) > 2.0 && !line.isEmpty()) {
      lines << line.join(' ');
      line.clear();
    }
    y = piece.at.y();
    const QString text = piece.text.trimmed();
    if (!text.isEmpty()) line << text;
  }
  if (!line.isEmpty()) lines << line.join(' ');
  return lines.join('\n');
}
}  // namespace

QSizeF ReportPages::pageSize() {
  return {mm(210), mm(297)};
}
QRectF ReportPages::bodyRect() {
  return QRectF(QPointF(mm(15), mm(12)), QPointF(mm(210 - 15), mm(297 - 18)));
}

ReportPages::ReportPages(const ReportDocument& report)
    : title_(report.title),
      layoutDevice_(std::make_unique<QImage>(1, 1, QImage::Format_RGB32)),
      doc_(std::make_unique<QTextDocument>()) {
  // The layout is computed for a fixed resolution, not the screen's, so that a report has
  // the same pages on every machine, in the preview and in the PDF.
  const int dotsPerMeter = qRound(kDpi / 0.0254);
  layoutDevice_->setDotsPerMeterX(dotsPerMeter);
  layoutDevice_->setDotsPerMeterY(dotsPerMeter);
  doc_->documentLayout()->setPaintDevice(layoutDevice_.get());
  doc_->setUseDesignMetrics(true);
  doc_->setDocumentMargin(0);
  doc_->setDefaultFont(reportFont(9));
  doc_->setHtml(report.html);
  // One continuous layout, cut into pages below.
  doc_->setTextWidth(bodyRect().width());
  paginate();
}

ReportPages::~ReportPages() = default;

namespace {
// Where a page may end: after a line of text outside tables, between two rows of a table
// (never between its heading and its first row), before and after a table.
struct Cuts {
  std::vector<double> at;
  void add(double y) { at.push_back(y); }
};

struct TableSpan {
  double top = 0;            // the table's top (its heading starts here)
  double headingBottom = 0;  // where the first row after the heading starts
  double bottom = 0;
};

// The vertical extent of the content of one row of a table, in document coordinates.
std::pair<double, double> rowExtent(QAbstractTextDocumentLayout* layout, QTextTable* table, int row) {
  double top = 1e300, bottom = -1e300;
  for (int column = 0; column < table->columns(); ++column) {
    const QTextTableCell cell = table->cellAt(row, column);
    if (cell.row() != row || cell.column() != column) continue;
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
      const QTextBlock block = it.currentBlock();
      if (!block.isValid()) continue;
      const QRectF rect = layout->blockBoundingRect(block);
      top = std::min(top, rect.top());
      bottom = std::max(bottom, rect.bottom());
    }
  }
  return {top, bottom};
}
}  // namespace

void ReportPages::paginate() {
  // Qt's own pagination cuts a table row of several lines in two when only its first lines
  // fit; a printed list must keep each row whole. So the document is laid out as one long
  // page and cut where a page may end; a page that starts inside a table gets that table's
  // heading rows painted again on top.
  QAbstractTextDocumentLayout* layout = doc_->documentLayout();
  const double docHeight = layout->documentSize().height();
  Cuts cuts;
  std::vector<TableSpan> tables;
  for (auto it = doc_->rootFrame()->begin(); !it.atEnd(); ++it) {
    if (QTextFrame* frame = it.currentFrame()) {
      const QRectF rect = layout->frameBoundingRect(frame);
      cuts.add(rect.top());
      cuts.add(rect.bottom());
      auto* table = qobject_cast<QTextTable*>(frame);
      if (!table) continue;
      const int headings = std::min(table->format().headerRowCount(), table->rows());
      TableSpan span{rect.top(), rect.top(), rect.bottom()};
      // Cut halfway between the content of two rows, where their shared border is.
      double previousBottom = rect.top();
      for (int row = 0; row < table->rows(); ++row) {
        const auto [top, bottom] = rowExtent(layout, table, row);
        if (top > bottom) continue;
        const double between = row == 0 ? rect.top() : (previousBottom + top) / 2;
        if (row == headings && headings > 0)
          span.headingBottom = between;
        else if (row > 0)
          cuts.add(between);
        previousBottom = bottom;
      }
      if (headings > 0) tables.push_back(span);
    } else {
      const QTextBlock block = it.currentBlock();
      const QRectF rect = layout->blockBoundingRect(block);
      const QTextLayout* lines = block.layout();
      for (int i = 0; i < lines->lineCount(); ++i) cuts.add(rect.top() + lines->lineAt(i).rect().bottom());
      cuts.add(rect.bottom());
    }
  }
  std::sort(cuts.at.begin(), cuts.at.end());

  const double height = bodyRect().height();
  pages_.clear();
  double start = 0;
  while (start < docHeight - 0.5 || pages_.empty()) {
    Page page{start, start, -1, -1};
    for (const TableSpan& t : tables)
      // A heading taller than half a page is not repeated: the rows need the room.
      if (start > t.headingBottom + 0.5 && start < t.bottom - 0.5 && t.headingBottom - t.top < height / 2) {
        page.headingTop = t.top;
        page.headingBottom = t.headingBottom;
      }
    const double room = height - (page.headingBottom - page.headingTop);
    auto last = std::upper_bound(cuts.at.begin(), cuts.at.end(), start + room);
    double end = start + room;  // a row taller than a page is cut where the page ends
    if (last != cuts.at.begin() && *std::prev(last) > start + 0.5) end = *std::prev(last);
    page.bottom = std::min(end, docHeight);
    pages_.push_back(page);
    if (end >= docHeight) break;
    start = end;
  }
}

int ReportPages::pageCount() const {
  return int(pages_.size());
}

void ReportPages::paintPage(QPainter& painter, int page) const {
  paintBody(painter, page);
  paintFooter(painter, page);
}

void ReportPages::paintBody(QPainter& painter, int page) const {
  const QRectF body = bodyRect();
  const Page& p = pages_.at(page);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, Qt::black);
  auto paintSlice = [&](double from, double to, double at) {
    painter.save();
    painter.setClipRect(QRectF(body.left(), at, body.width(), to - from));
    painter.translate(body.left(), at - from);
    context.clip = QRectF(0, from, body.width(), to - from);
    doc_->documentLayout()->draw(&painter, context);
    painter.restore();
  };
  double y = body.top();
  if (p.headingBottom > p.headingTop) {
    paintSlice(p.headingTop, p.headingBottom, y);
    y += p.headingBottom - p.headingTop;
  }
  paintSlice(p.top, p.bottom, y);
}

void ReportPages::paintFooter(QPainter& painter, int page) const {
  const QRectF body = bodyRect();
  painter.save();
  // In layout pixels: a size in points would be taken at the device's resolution and then
  // scaled once more by the painter.
  QFont font = reportFont(7.5);
  font.setPixelSize(qRound(7.5 * kDpi / 72));
  painter.setFont(font);
  painter.setPen(QPen(Qt::black, 0.5));
  const QFontMetricsF metrics(font, layoutDevice_.get());
  const double lineY = kFooterBaseline - metrics.ascent() - 3;
  painter.drawLine(QPointF(body.left(), lineY), QPointF(body.right(), lineY));
  const QString number = QStringLiteral("Pagina %1 di %2").arg(page + 1).arg(pageCount());
  const double numberWidth = metrics.horizontalAdvance(number);
  painter.drawText(QPointF(body.right() - numberWidth, kFooterBaseline), number);
  const QString title = metrics.elidedText(title_, Qt::ElideRight, body.width() - numberWidth - mm(10));
  painter.drawText(QPointF(body.left(), kFooterBaseline), title);
  painter.restore();
}

bool ReportPages::print(QPagedPaintDevice& device) const {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  // Fit the A4 page on whatever paper the device has, keeping its proportions.
  const double scale = std::min(device.width() / pageSize().width(), device.height() / pageSize().height());
  for (int page = 0; page < pageCount(); ++page) {
    if (page > 0) device.newPage();
    painter.save();
    painter.scale(scale, scale);
    paintPage(painter, page);
    painter.restore();
  }
  return painter.end();
}

bool ReportPages::savePdf(const QString& path, QString* error) const {
  QPdfWriter writer(path);
  writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
  writer.setResolution(300);
  writer.setTitle(title_);
  writer.setCreator(QStringLiteral("VELARO"));
  if (!print(writer) || !QFileInfo(path).isFile()) {
    if (error)
      *error = QStringLiteral("Impossibile scrivere il file PDF %1").arg(QDir::toNativeSeparators(path));
    return false;
  }
  return true;
}

QStringList ReportPages::pageTexts() const {
  QStringList out;
  for (int page = 0; page < pageCount(); ++page) {
    TextRecorder recorder;
    QPainter painter(&recorder);
    recorder.engine().setWindow(bodyRect());
    paintBody(painter, page);
    recorder.engine().setWindow(QRectF(QPointF(0, 0), pageSize()));
    paintFooter(painter, page);
    painter.end();
    out << joinLines(recorder.engine().pieces);
  }
  return out;
}

}  // namespace platform
