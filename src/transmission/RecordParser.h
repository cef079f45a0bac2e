#pragma once
// Splits a written record back into its named fields, with the same tables the builders
// use: for reading supply files and for checking written ones.

#include <QList>
#include <QString>
#include <QStringView>

#include "transmission/Layout.h"
#include "transmission/RecordLayout.h"

namespace transmission {

struct ParsedField {
  QString name;  // as in RecordLayout, e.g. "PERS_CF", "FOGLIO"
  int start = 0;
  QString text;  // exactly as written
};

struct ParsedRecord {
  QString error;  // Italian; empty when the record was split
  Layout layout = Layout::Short;
  RecordKind kind = RecordKind::Detail;
  QList<ParsedField> fields;

  bool ok() const { return error.isEmpty(); }
  // The field's text exactly as written; empty when there is no such field.
  QString raw(QStringView name) const;
  // The field's text without the blanks around it.
  QString value(QStringView name) const;
  bool has(QStringView name) const;
};

// Splits `record` (line end removed). The length tells the layout (368 or 1798), position 1
// the kind ("0", "1", "9"); `serviceCode` chooses the electricity positions of detail
// records. A record of another length or kind is not split and gives an error.
ParsedRecord parseRecord(QStringView record, const QString& serviceCode);

}  // namespace transmission
