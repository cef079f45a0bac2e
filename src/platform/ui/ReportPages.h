#pragma once
// A prepared report laid out on A4 pages: the rendered HTML in a QTextDocument, cut into
// pages between lines and between table rows (a row is never split unless it is taller
// than a page), a table's heading rows (<thead>, the table's headerRowCount) painted again
// on top of every page it continues on, and a footer with the title and "Pagina N di M"
// painted on each page. The same
// painting serves the preview, the printer and PDF files, and a recording of it gives each
// page's text.
//
// Layout units are 1/96 inch (CSS pixels), whatever the device painted on.

#include <QRectF>
#include <QSizeF>
#include <memory>
#include <vector>

#include "platform/ReportDocument.h"

class QImage;
class QPagedPaintDevice;
class QPainter;
class QTextDocument;

namespace platform {

class ReportPages {
 public:
  explicit ReportPages(const ReportDocument& report);
  ~ReportPages();
  ReportPages(const ReportPages&) = delete;
  ReportPages& operator=(const ReportPages&) = delete;

  static QSizeF pageSize();  // A4 portrait
  static QRectF bodyRect();  // where the document goes on each page

  int pageCount() const;
  // Paints one page (0-based) with the page's top left corner at the painter's origin.
  void paintPage(QPainter& painter, int page) const;
  // Every page on a printer or PDF writer, scaled to its paper; false when painting could
  // not start.
  bool print(QPagedPaintDevice& device) const;
  // Writes the pages into a PDF file; false and an Italian reason in *error on failure.
  bool savePdf(const QString& path, QString* error = nullptr) const;
  // The text painted on each page, one line of text per line of print (pieces of a line
  // joined by a blank), heading rows and footer included.
  QStringList pageTexts() const;

  const QTextDocument& document() const { return *doc_; }

 private:
  // One page: the slice [top, bottom) of the continuous layout, below the heading rows
  // [headingTop, headingBottom) of the table it starts in (none when equal).
  struct Page {
    double top;
    double bottom;
    double headingTop;
    double headingBottom;
  };
  void paginate();
  void paintBody(QPainter& painter, int page) const;
  void paintFooter(QPainter& painter, int page) const;

  QString title_;
  std::unique_ptr<QImage> layoutDevice_;
  std::unique_ptr<QTextDocument> doc_;
  std::vector<Page> pages_;
};

}  // namespace platform
