/*
 * Splits one line of a supply file into named pieces, using the field table that its length and
 * first character select, and looks those pieces up by name.
 */
#include "transmission/RecordParser.h"

namespace transmission {

// A present field's text always has its field's width, at least one character, so an empty result
// means the name is absent.
QString ParsedRecord::raw(QStringView name) const {
  for (const ParsedField& f : fields)
    if (f.name == name) return f.text;
  return {};
}

QString ParsedRecord::value(QStringView name) const {
  return raw(name).trimmed();
}

bool ParsedRecord::has(QStringView name) const {
  for (const ParsedField& f : fields)
    if (f.name == name) return true;
  return false;
}

ParsedRecord parseRecord(QStringView record, const QString& serviceCode) {
  ParsedRecord parsed;
  if (record.size() == recordLength(Layout::Short)) {
    parsed.layout = Layout::Short;
  } else if (record.size() == recordLength(Layout::Long)) {
    parsed.layout = Layout::Long;
  } else {
    // For example, a 367-character line gives "... 367 caratteri invece di 368 o 1798". Layout and
    // kind keep their defaults and fields stays empty, so check ok() before using them.
    parsed.error = QStringLiteral("Lunghezza del record non valida: %1 caratteri invece di %2 o %3")
                       .arg(record.size())
                       .arg(recordLength(Layout::Short))
                       .arg(recordLength(Layout::Long));
    return parsed;
  }
  const QChar type = record.front();
  if (type == QLatin1Char('0')) {
    parsed.kind = RecordKind::Header;
  } else if (type == QLatin1Char('1')) {
    parsed.kind = RecordKind::Detail;
  } else if (type == QLatin1Char('9')) {
    parsed.kind = RecordKind::Trailer;
  } else {
    parsed.error = QStringLiteral("Tipo di record non riconosciuto: \"%1\"").arg(type);
    return parsed;
  }
  const QList<FieldSpec>& fields = recordFields(parsed.layout, parsed.kind, isElectricity(serviceCode));
  parsed.fields.reserve(fields.size());
  // Positions are counted from 1, hence start - 1. The length matched the layout, so each mid()
  // returns the field's full width, untrimmed.
  for (const FieldSpec& field : fields)
    parsed.fields.append(
        {QString::fromLatin1(field.name), field.start, record.mid(field.start - 1, field.width).toString()});
  return parsed;
}

}  // namespace transmission
