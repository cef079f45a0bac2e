#pragma once
// A prepared report: what a template was given and what it rendered. It is a plain value,
// so the preview, the printer, a PDF file and the tests all see the same thing; ReportPages
// lays its HTML out on pages.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace platform {

struct ReportDocument {
  QString title;                     // the preview's caption and the PDF's document name
  QString templatePath;              // the template file the report was rendered from
  QMap<QString, QString> variables;  // the named report variables, formatted for print
  QStringList fields;                // the data set's fields
  QList<QStringList> rows;           // the data set's rows, each value formatted for print
  QString html;                      // the template rendered on variables and rows

  // The value of a field in one row of the data set (empty when there is no such field).
  QString value(int row, const QString& field) const {
    const int i = int(fields.indexOf(field));
    return (i < 0 || row < 0 || row >= rows.size()) ? QString() : rows[row].value(i);
  }
};

}  // namespace platform
