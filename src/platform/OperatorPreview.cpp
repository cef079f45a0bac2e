/*
 * Report previews: the scripted operator logs the preview and keeps its title and HTML, and the
 * console operator writes the title to its error stream.
 */
#include "platform/ConsoleOperator.h"
#include "platform/ReportDocument.h"
#include "platform/ScriptedOperator.h"
#include "platform/WidgetOperator.h"

namespace platform {

void ScriptedOperator::preview(const ReportDocument& report) {
  record({"preview", report.title, {}});
  lastReportTitle_ = report.title;
  lastReportText_ = report.html;
}

void WidgetOperator::preview(const ReportDocument&) {}

void ConsoleOperator::preview(const ReportDocument& report) { err_ << report.title << Qt::endl; }

}  // namespace platform
