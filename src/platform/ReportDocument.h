#pragma once
// A prepared report, ready for the preview, the printer or a PDF file.

#include <QString>

namespace platform {

class ReportDocument {
 public:
  QString title;
  QString html;
};

}  // namespace platform
