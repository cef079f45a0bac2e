/*
 * Lays a report's HTML out on A4 pages at a fixed 96 dpi and paints them. Each page is the
 * document's slice of one body height, clipped to bodyRect, plus a footer with the title and the
 * page number. The QTextDocument is built once in the constructor on a 1×1 image that only carries
 * the resolution. paintPage then serves print() for any paged device, which scales the page to
 * fit, savePdf() through a QPdfWriter, and pageTexts(), which paints on a TextRecorder to read
 * each page back as lines of text.
 */
#include "platform/ReportPages.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include <algorithm>

namespace platform {

namespace {
constexpr double kDpi = 96.0;
// At 96 dots per inch, A4's 210 mm becomes about 793.7 units and 297 mm about 1122.5.
constexpr double mm(double millimetres) { return millimetres * kDpi / 25.4; }
// The footer's baseline sits 10 mm above the bottom edge, below the body, which ends 18 mm from
// it.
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
      // Keeps the painter's transform, so text positions are recorded in page coordinates after
      // paintBody's translation.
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
  // Reports an A4 page at 96 dpi, the same resolution as the layout device, so text is placed as
  // in the preview and the PDF.
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return int(ReportPages::pageSize().width());
      case PdmHeight: return int(ReportPages::pageSize().height());
      case PdmWidthMM: return 210;
      case PdmHeightMM: return 297;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return int(kDpi);
      case PdmNumColors: return 256;
      case PdmDepth: return 32;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  // Mutable because paintEngine() is const yet must hand out the engine the painter writes into.
  mutable Engine engine_;
};

// Pieces whose y differ by at most 2 units form one line, ordered left to right: pieces at y
// 100.0, x 50 and y 101.5, x 10 join as one line, the piece at x 10 first.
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

QSizeF ReportPages::pageSize() { return {mm(210), mm(297)}; }
// Margins are 15 mm at the sides, 12 mm on top and 18 mm at the bottom: the body is 180 × 267 mm,
// about 680.3 × 1009.1 units.
QRectF ReportPages::bodyRect() { return QRectF(QPointF(mm(15), mm(12)), QPointF(mm(210 - 15), mm(297 - 18))); }

ReportPages::ReportPages(const ReportDocument& report)
    : title_(report.title), layoutDevice_(std::make_unique<QImage>(1, 1, QImage::Format_RGB32)),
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
  doc_->setPageSize(bodyRect().size());
}

ReportPages::~ReportPages() = default;

// An empty document still gives one page, so its footer is painted.
int ReportPages::pageCount() const { return std::max(1, doc_->pageCount()); }

void ReportPages::paintPage(QPainter& painter, int page) const {
  paintBody(painter, page);
  paintFooter(painter, page);
}

void ReportPages::paintBody(QPainter& painter, int page) const {
  const QRectF body = bodyRect();
  painter.save();
  painter.setClipRect(body);
  // Shifts the document up one body height per page: for page 1 the document's y of about 1009.1
  // lands at the body's top, and the context clip limits drawing to that slice.
  painter.translate(body.left(), body.top() - page * body.height());
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, Qt::black);
  context.clip = QRectF(0, page * body.height(), body.width(), body.height());
  doc_->documentLayout()->draw(&painter, context);
  painter.restore();
}

void ReportPages::paintFooter(QPainter& painter, int page) const {
  const QRectF body = bodyRect();
  painter.save();
  const QFont font = reportFont(7.5);
  painter.setFont(font);
  painter.setPen(QPen(Qt::black, 0.5));
  // Metrics on the layout device give widths at the same 96 dpi the page is drawn at.
  const QFontMetricsF metrics(font, layoutDevice_.get());
  const double lineY = kFooterBaseline - metrics.ascent() - 3;
  painter.drawLine(QPointF(body.left(), lineY), QPointF(body.right(), lineY));
  const QString number = QStringLiteral("Pagina %1 di %2").arg(page + 1).arg(pageCount());
  const double numberWidth = metrics.horizontalAdvance(number);
  painter.drawText(QPointF(body.right() - numberWidth, kFooterBaseline), number);
  // The title gets the width left beside the page number less a 10 mm gap, cut with an ellipsis
  // past that.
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
  // A successful paint is not taken as proof that the file exists, so its presence is checked too.
  if (!print(writer) || !QFileInfo(path).isFile()) {
    if (error) *error = QStringLiteral("Impossibile scrivere il file PDF %1").arg(QDir::toNativeSeparators(path));
    return false;
  }
  return true;
}

QStringList ReportPages::pageTexts() const {
  QStringList out;
  for (int page = 0; page < pageCount(); ++page) {
    TextRecorder recorder;
    QPainter painter(&recorder);
    // The body is filtered to bodyRect like the clip; the footer lies outside it, so the window is
    // widened to the whole page before the footer is painted.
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
