/*
 * Reads one table of an OpenDocument spreadsheet as a stream of rows. The constructors open the
 * archive and move the XML stream of content.xml to the start of the chosen table; next then reads
 * one row element at a time and builds each cell with readCell. A failure at either stage is
 * recorded in error_, after which next returns false. A row that holds something and carries a
 * repeat count is kept in repeated_ and handed out again from repeatLeft_ without reading further.
 * Reaching the table's end element drops the stream, so later calls return false too.
 */
#include "tabelle/OdsReader.h"

namespace tabelle {

namespace {
// The widest row kept: cells past it are dropped, and column positions stop growing at it.
constexpr int kMaxColumns = 16384;
// A row that holds something is written again at most this many times: a file that
// repeats one row a million times is a mistake, not a million contracts.
constexpr int kMaxRowRepeat = 1000;

// QXmlStreamReader::name is the local name without its prefix, so "table" matches table:table.
bool isName(const QXmlStreamReader& x, const char* name) {
  return x.name() == QLatin1String(name);
}

// A missing, unreadable, zero or negative count reads as 1, so every element stands for at least
// one row or column.
int repeatOf(const QXmlStreamReader& x, const char* attribute) {
  bool ok = false;
  const int n = x.attributes().value(QLatin1String(attribute)).toInt(&ok);
  return ok && n > 0 ? n : 1;
}
}  // namespace

OdsReader::OdsReader(const QString& path, const QString& sheet) : zip_(path) {
  start(sheet);
}

OdsReader::OdsReader(const QByteArray& bytes, const QString& sheet) : zip_(bytes) {
  start(sheet);
}

// The archive must open and hold content.xml; otherwise no stream is made and next returns false
// at once. If seekTable fails without recording a damaged file, the sheet was simply not found.
void OdsReader::start(const QString& sheet) {
  if (!zip_.isOpen() || !zip_.has(QStringLiteral("content.xml"))) {
    error_ = QStringLiteral("Il file non è un foglio di calcolo OpenDocument (.ods) leggibile.");
    return;
  }
  content_ = std::make_unique<ZipXmlStream>(zip_, QStringLiteral("content.xml"));
  if (!seekTable(sheet) && error_.isEmpty())
    error_ = QStringLiteral("Il foglio \"%1\" non esiste nel file.").arg(sheet);
}

OdsReader::~OdsReader() = default;

// Opens its own archive and stream, apart from any reader; on a damaged stream the names read
// before the fault are returned, with the error set.
QStringList OdsReader::sheets(const QString& path, QString* error) {
  ZipArchive zip(path);
  ZipXmlStream s(zip, QStringLiteral("content.xml"));
  QStringList out;
  if (!s.isOpen()) {
    if (error) *error = QStringLiteral("Il file non è un foglio di calcolo OpenDocument (.ods) leggibile.");
    return out;
  }
  for (;;) {
    const auto t = s.next();
    if (t == QXmlStreamReader::EndDocument || t == QXmlStreamReader::Invalid) break;
    if (t == QXmlStreamReader::StartElement && isName(s.xml(), "table"))
      out << s.xml().attributes().value(QLatin1String("table:name")).toString();
  }
  if (s.failed() && error) *error = QStringLiteral("Il file è danneggiato: %1").arg(s.xml().errorString());
  return out;
}

// Stands inside the table chosen by name or number (1 = first), or the first one.
bool OdsReader::seekTable(const QString& sheet) {
  // A sheet text that parses as an integer is also tried as a 1-based position, and the first
  // table that matches by name (trimmed, case-insensitive) or by position wins: for "2", the
  // second table wins over a later table named "2".
  bool isNumber = false;
  const int wanted = sheet.toInt(&isNumber);
  int index = 0;
  for (;;) {
    const auto t = content_->next();
    if (t == QXmlStreamReader::EndDocument) return false;
    if (t == QXmlStreamReader::Invalid) {
      error_ = QStringLiteral("Il file è danneggiato: %1").arg(content_->xml().errorString());
      return false;
    }
    if (t != QXmlStreamReader::StartElement || !isName(content_->xml(), "table")) continue;
    ++index;
    const QString name = content_->xml().attributes().value(QLatin1String("table:name")).toString();
    if (sheet.isEmpty() || name.compare(sheet.trimmed(), Qt::CaseInsensitive) == 0 ||
        (isNumber && wanted == index))
      return true;
  }
}

// Reads a cell from its start element to its end; `repeat` receives how many columns it
// stands for.
Cell OdsReader::readCell(int& repeat) {
  // depth counts the open elements starting from the cell itself; the loop ends at the cell's end
  // element, or early at the end or a fault of the document.
  QXmlStreamReader& x = content_->xml();
  repeat = repeatOf(x, "table:number-columns-repeated");
  const QXmlStreamAttributes a = x.attributes();
  const QString type = a.value(QLatin1String("office:value-type")).toString();
  const QString value = a.value(QLatin1String("office:value")).toString();
  const QString dateValue = a.value(QLatin1String("office:date-value")).toString();
  const QString booleanValue = a.value(QLatin1String("office:boolean-value")).toString();
  QStringList paragraphs;
  QString text;
  int depth = 1;
  while (depth > 0) {
    const auto t = content_->next();
    if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::EndDocument) break;
    if (t == QXmlStreamReader::StartElement) {
      ++depth;
      if (isName(x, "p") || isName(x, "h")) {
        // Paragraphs directly inside the cell are joined by a line break: two text:p holding "a"
        // and "b" give "a\nb".
        if (depth == 2 && !paragraphs.isEmpty()) text += u'\n';
        paragraphs << QString();
      } else if (isName(x, "s")) {
        // text:s stands for text:c spaces, bounded to 1..1024: c="3" adds three spaces.
        text += QString(qBound(1, repeatOf(x, "text:c"), 1024), u' ');
      } else if (isName(x, "tab")) {
        text += u'\t';
      } else if (isName(x, "line-break")) {
        text += u'\n';
      } else if (isName(x, "annotation")) {
        content_->readText();  // a comment is not the cell's text
        // After readText the loop does not meet the annotation's end element, so the depth it
        // added is taken back here.
        --depth;
      }
    } else if (t == QXmlStreamReader::EndElement) {
      --depth;
    } else if (t == QXmlStreamReader::Characters) {
      text += x.text();
    }
  }
  // Typed cells take their value from the attributes, not from the shown text; a number or date
  // attribute that does not parse falls through to the text.
  if (type == QLatin1String("float") || type == QLatin1String("percentage") ||
      type == QLatin1String("currency")) {
    bool ok = false;
    const double n = value.toDouble(&ok);
    if (ok) return Cell::ofNumber(n);
  } else if (type == QLatin1String("date")) {
    // Only the first ten characters, the date part of a date-time value, are read.
    const QDate d = QDate::fromString(dateValue.left(10), Qt::ISODate);
    if (d.isValid()) return Cell::ofDate(d);
  } else if (type == QLatin1String("boolean")) {
    const bool b = booleanValue == QLatin1String("true");
    // A boolean cell shows VERO or FALSO and holds 1 or 0 as its number.
    return Cell{Cell::Type::Boolean, b ? QStringLiteral("VERO") : QStringLiteral("FALSO"), double(b), {}};
  }
  return Cell::ofText(text);
}

bool OdsReader::next(Row& row, int& number) {
  if (!content_ || !error_.isEmpty()) return false;
  // Copies of a repeated row are served first, each numbered one past the previous one.
  if (repeatLeft_ > 0) {
    --repeatLeft_;
    row = repeated_;
    number = ++rowNumber_;
    return true;
  }
  QXmlStreamReader& x = content_->xml();
  for (;;) {
    const auto t = content_->next();
    if (t == QXmlStreamReader::EndDocument) return false;
    if (t == QXmlStreamReader::Invalid) {
      error_ = QStringLiteral("Il file è danneggiato: %1").arg(x.errorString());
      return false;
    }
    if (t == QXmlStreamReader::EndElement && isName(x, "table")) {
      content_.reset();
      return false;
    }
    if (t != QXmlStreamReader::StartElement || !isName(x, "table-row")) continue;
    const int rowRepeat = repeatOf(x, "table:number-rows-repeated");
    row.clear();
    int column = 0;
    for (;;) {
      const auto u = content_->next();
      if (u == QXmlStreamReader::Invalid || u == QXmlStreamReader::EndDocument) {
        error_ = QStringLiteral("Il file è danneggiato: %1").arg(x.errorString());
        return false;
      }
      if (u == QXmlStreamReader::EndElement && isName(x, "table-row")) break;
      if (u != QXmlStreamReader::StartElement) continue;
      // A merged area's hidden cells are empty: a merged header reads as its first cell.
      if (!isName(x, "table-cell") && !isName(x, "covered-table-cell")) continue;
      int repeat = 1;
      const Cell c = readCell(repeat);
      if (!c.isEmpty()) {
        while (row.size() < column && row.size() < kMaxColumns) row.append(Cell{});
        for (int k = 0; k < repeat && row.size() < kMaxColumns; ++k) row.append(c);
      }
      // Added in 64 bits and capped, so a huge repeat count cannot overflow the position.
      column = int(qMin<qint64>(qint64(column) + repeat, kMaxColumns));
    }
    const int first = rowNumber_ + 1;
    rowNumber_ += rowRepeat;
    if (row.isEmpty()) continue;
    const int copies = qMin(rowRepeat, kMaxRowRepeat);
    rowNumber_ = first;
    repeated_ = row;
    repeatLeft_ = copies - 1;
    number = first;
    return true;
  }
}

}  // namespace tabelle
