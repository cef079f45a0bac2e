#pragma once
// The report engine: a template file (HTML with mustache tags, see docs/REPORTS.md), one
// data set whose rows the template iterates, named report variables, report functions, and
// a few helper values (row count, sums). prepare() renders the template into a
// ReportDocument, which ReportPages lays out on A4 pages for the preview, the printer and
// PDF files.

#include <QMap>
#include <QVariant>
#include <functional>
#include <optional>

#include "platform/ReportDocument.h"
#include "platform/TableDef.h"

namespace platform {

class MemoryTable;
class Query;
class TableHandle;

// The rows a report iterates, each value already formatted for print: dates as dd/MM/yyyy,
// numbers as stored, text as it is; a missing value is an empty text.
struct ReportDataSet {
  QStringList fields;
  QList<QStringList> rows;

  // Every row the handle shows, stored fields and lookup fields; the current row stays.
  static ReportDataSet fromTable(const TableHandle& table);
  // Every row the open query still has to give (it is read to its end).
  static ReportDataSet fromQuery(Query& query);
  static ReportDataSet fromMemory(const MemoryTable& table);
};

// A value as a report prints it.
QString formatForPrint(const QVariant& value, FieldType type);

class ReportEngine {
 public:
  // A report function: takes its argument as rendered text, returns the text to print.
  using Function = std::function<QString(const QString& argument)>;

  // Forgets variables, data set, sums and template; functions stay.
  void clear();
  void setVariable(const QString& name, const QString& value) { variables_.insert(name, value); }
  void setVariable(const QString& name, int value) { variables_.insert(name, QString::number(value)); }
  const QMap<QString, QString>& variables() const { return variables_; }

  void setFunction(const QString& name, Function function) { functions_.insert(name, std::move(function)); }

  void setDataSet(ReportDataSet data) { data_ = std::move(data); }
  // Numeric fields whose sums over all rows the template gets as TOTALE_<field>.
  void setSumFields(const QStringList& fields) { sumFields_ = fields; }

  // Reads the template file; false (and error() says why, in Italian) when it is missing
  // or unreadable. A failed load leaves no template behind.
  bool loadFromFile(const QString& path);
  QString templatePath() const { return templatePath_; }

  // Renders the template on the data set and the variables; nothing when the template is
  // not valid (error() says where).
  std::optional<ReportDocument> prepare(const QString& title);

  QString error() const { return error_; }

 private:
  QMap<QString, QString> variables_;
  QMap<QString, Function> functions_;
  ReportDataSet data_;
  QStringList sumFields_;
  QString templatePath_;
  QString template_;
  QString error_;
};

}  // namespace platform
