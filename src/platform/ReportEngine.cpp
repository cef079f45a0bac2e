/*
 * Turns archive data into text for print and renders a mustache template on it. fromTable,
 * fromQuery and fromMemory convert every value with formatForPrint into a ReportDataSet.
 * ReportEngine holds that set with variables, sum fields and functions; loadFromFile reads the
 * template text, and prepare() builds the mustache data tree (variables at the root, rows under
 * RIGHE, row count, sums, functions) and renders it into a ReportDocument. A failed load or an
 * invalid template leaves its message in error_.
 */
#include "platform/ReportEngine.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <kainjow/mustache.hpp>

#include "platform/MemoryTable.h"
#include "platform/Query.h"
#include "platform/TableHandle.h"

namespace platform {

namespace mustache = kainjow::mustache;

namespace {
std::string utf8(const QString& text) {
  // Mustache works on std::string; toStdString gives UTF-8, the encoding the rendered text is read
  // back in.
  return text.toStdString();
}

// An empty value is false for mustache, so that a template can write
// {{#FIELD}}...{{/FIELD}} and {{^FIELD}}...{{/FIELD}} around a value that may be missing.
mustache::data value(const QString& text) {
  if (text.isEmpty()) return mustache::data(false);
  return mustache::data(utf8(text));
}

const QString kRows = QStringLiteral("RIGHE");
}  // namespace

QString formatForPrint(const QVariant& value, FieldType type) {
  // An invalid or null value prints as empty text whatever the type, so a template's {{^FIELD}}
  // section sees it as missing.
  if (!value.isValid() || value.isNull()) return {};
  switch (type) {
    case FieldType::Date: {
      // A date may come as a QDate or as ISO text (yyyy-MM-dd); text that does not parse prints as
      // empty, not as the raw string.
      const QDate date = value.typeId() == QMetaType::QDate
                             ? value.toDate()
                             : QDate::fromString(value.toString(), Qt::ISODate);
      return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    }
    case FieldType::AutoInc:
    case FieldType::Integer:
    case FieldType::SmallInt:
      // An integer held as text is printed unchanged, so text that is not a number is not turned
      // into 0 by toLongLong.
      if (value.typeId() == QMetaType::QString) return value.toString();
      return QString::number(value.toLongLong());
    case FieldType::Text:
      break;
  }
  return value.toString();
}

ReportDataSet ReportDataSet::fromTable(const TableHandle& table) {
  ReportDataSet out;
  out.fields = table.fieldNames();
  QList<FieldType> types;
  for (const QString& f : out.fields) types << table.fieldDef(f).type;
  // valueAt reads any row without moving the handle: the window showing it stays put.
  out.rows.reserve(table.recordCount());
  for (int row = 0; row < table.recordCount(); ++row) {
    QStringList values;
    values.reserve(out.fields.size());
    for (int i = 0; i < out.fields.size(); ++i)
      values << formatForPrint(table.valueAt(row, out.fields[i]), types[i]);
    out.rows << values;
  }
  return out;
}

ReportDataSet ReportDataSet::fromQuery(Query& query) {
  ReportDataSet out;
  out.fields = query.fieldNames();
  QList<FieldType> types;
  for (int i = 0; i < out.fields.size(); ++i)
    types << (query.declaredType(i).isEmpty()
                  ? FieldType::Text
                  : fieldFromDeclared(out.fields[i], query.declaredType(i), false).type);
  // Starts from the query's current row, so rows already stepped past are left out, and leaves the
  // query at eof.
  for (; !query.eof(); query.next()) {
    QStringList values;
    values.reserve(out.fields.size());
    for (int i = 0; i < out.fields.size(); ++i) values << formatForPrint(query.value(i), types[i]);
    out.rows << values;
  }
  return out;
}

ReportDataSet ReportDataSet::fromMemory(const MemoryTable& table) {
  ReportDataSet out;
  out.fields = table.fieldNames();
  for (int row = 0; row < table.rowCount(); ++row) {
    QStringList values;
    for (const FieldDef& f : table.fields()) values << formatForPrint(table.value(row, f.name), f.type);
    out.rows << values;
  }
  return out;
}

void ReportEngine::clear() {
  variables_.clear();
  data_ = {};
  sumFields_.clear();
  templatePath_.clear();
  template_.clear();
  error_.clear();
}

bool ReportEngine::loadFromFile(const QString& path) {
  templatePath_ = path;
  template_.clear();
  error_.clear();
  QFile file(path);
  // The path is kept even when the load fails, so the error text and a later prepare() name the
  // file.
  if (!QFileInfo(path).isFile()) {
    error_ = QStringLiteral("Modello di stampa non trovato: %1").arg(QDir::toNativeSeparators(path));
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    error_ = QStringLiteral("Impossibile leggere il modello di stampa %1: %2")
                 .arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
  }
  template_ = QString::fromUtf8(file.readAll());
  return true;
}

std::optional<ReportDocument> ReportEngine::prepare(const QString& title) {
  error_.clear();
  mustache::mustache tmpl(utf8(template_));
  auto invalid = [&] {
    error_ = QStringLiteral("Modello di stampa non valido: %1\n%2")
                 .arg(QDir::toNativeSeparators(templatePath_), QString::fromStdString(tmpl.error_message()));
    return std::nullopt;
  };
  if (!tmpl.is_valid()) return invalid();

  mustache::data root;
  for (auto it = variables_.cbegin(); it != variables_.cend(); ++it)
    root.set(utf8(it.key()), value(it.value()));

  mustache::data rows{mustache::data::type::list};
  QList<int> sumColumns;
  // A sum field missing from the data set gets index -1, whose value is empty and adds 0; a value
  // that is not a whole number also adds 0. Rows holding 12 and 30 give TOTALE_<field> 42.
  for (const QString& f : sumFields_) sumColumns << int(data_.fields.indexOf(f));
  QList<qint64> sums(sumFields_.size(), 0);
  for (int r = 0; r < data_.rows.size(); ++r) {
    const QStringList& values = data_.rows[r];
    mustache::data row;
    for (int i = 0; i < data_.fields.size(); ++i) row.set(utf8(data_.fields[i]), value(values.value(i)));
    // N_RIGA counts from 1: the first row gets 1.
    row.set("N_RIGA", utf8(QString::number(r + 1)));
    for (int s = 0; s < sumColumns.size(); ++s) sums[s] += values.value(sumColumns[s]).toLongLong();
    rows.push_back(row);
  }
  root.set(utf8(kRows), rows);
  root.set("NUMERO_RIGHE", utf8(QString::number(data_.rows.size())));
  for (int s = 0; s < sumFields_.size(); ++s)
    root.set(utf8(QStringLiteral("TOTALE_") + sumFields_[s]), utf8(QString::number(sums[s])));

  // A function is a section whose content is its argument: {{#GETCOMUNE}}{{ID_COMUNE_CAT}}{{/GETCOMUNE}}.
  // The content is rendered in the row's context first, then handed to the function.
  for (auto it = functions_.cbegin(); it != functions_.cend(); ++it) {
    const Function function = it.value();
    root.set(utf8(it.key()),
             mustache::lambda2{[function](const std::string& text, const mustache::renderer& render) {
               const QString argument = QString::fromStdString(render(text)).trimmed();
               return utf8(function(argument).toHtmlEscaped());
             }});
  }

  ReportDocument doc;
  doc.title = title;
  doc.templatePath = templatePath_;
  doc.variables = variables_;
  doc.fields = data_.fields;
  doc.rows = data_.rows;
  doc.html = QString::fromStdString(tmpl.render(root));
  // Validity is checked again after render, so a template that fails while rendering yields no
  // document.
  if (!tmpl.is_valid()) return invalid();
  return doc;
}

}  // namespace platform
