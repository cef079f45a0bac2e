/*
 * Reads one worksheet of an Excel workbook, opened from a path or from bytes, as rows of typed
 * cells. The constructors run start, which reads the workbook and its relationships to list the
 * sheets and the 1904 flag, then chooses the sheet. Only then does it load the shared strings and
 * the date styles that cell conversion needs, and open a scanner on the sheet's part. next then
 * streams the sheet one row at a time, placing each cell at its referenced column. A failure is
 * kept in error_, after which next returns false.
 */
#include "tabelle/XlsxReader.h"

#include <QRegularExpression>

namespace tabelle {

namespace {
constexpr int kMaxColumns = 16384;

// By the local name: the sheet is read without namespace processing, and some producers
// write prefixed names (<x:row>).
bool isName(const QXmlStreamReader& x, QLatin1String name) {
  const QStringView n = x.name();
  if (n.size() == name.size()) return n == name;
  // Matches "row" and "x:row" but not "arrow": a longer name must have a colon just before the
  // wanted name.
  return n.size() > name.size() && n.endsWith(name) && n[n.size() - name.size() - 1] == u':';
}

// Built-in number formats that show a date.
bool builtinDate(int id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A custom format shows a date when, outside quoted text and [colour] brackets, it has a
// day or year letter (minutes alone, "mm:ss", are not a date).
bool customDate(const QString& code) {
  // A backslash escapes the next character. "[Red]0.00" is not a date because its d sits inside
  // brackets, while "dd/mm/yyyy" is one.
  bool quoted = false, bracket = false;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code[i];
    if (c == u'\\') {
      ++i;
      continue;
    }
    if (c == u'"') quoted = !quoted;
    if (quoted) continue;
    if (c == u'[') bracket = true;
    if (c == u']') bracket = false;
    if (bracket) continue;
    const QChar l = c.toLower();
    if (l == u'd' || l == u'y') return true;
  }
  return false;
}

// "xl/worksheets/sheet1.xml" from a relationship target relative to xl/.
QString partPath(const QString& target) {
  // A relative target resolves against xl/, so "worksheets/sheet2.xml" gives
  // "xl/worksheets/sheet2.xml", and "../x.xml" climbs out of xl/ to "x.xml". A leading slash means
  // a path from the package root.
  if (target.startsWith(u'/')) return target.mid(1);
  QStringList parts = QStringLiteral("xl/").append(target).split(u'/');
  QStringList out;
  for (const QString& p : parts) {
    if (p == QLatin1String("..")) {
      if (!out.isEmpty()) out.removeLast();
    } else if (!p.isEmpty() && p != QLatin1String(".")) {
      out << p;
    }
  }
  return out.join(u'/');
}

// The column of a cell reference ("AB12" -> 27); -1 when it has no letters.
int referenceColumn(QByteArrayView ref) {
  int n = 0;
  qsizetype i = 0;
  for (; i < ref.size() && i < 4; ++i) {
    // Clearing bit 0x20 upper-cases ASCII letters, so "ab12" reads like "AB12". For "AB", n goes 1
    // then 1*26+2 = 28, returned as 27. A reference with four or more letters gives -1.
    const char c = char(ref[i] & ~0x20);
    if (c < 'A' || c > 'Z') break;
    n = n * 26 + (c - 'A' + 1);
  }
  return i == 0 || i > 3 ? -1 : n - 1;
}

int toInt(QByteArrayView v, bool* ok) {
  return QByteArray::fromRawData(v.data(), v.size()).trimmed().toInt(ok);
}
}  // namespace

XlsxReader::XlsxReader(const QString& path, const QString& sheet) : zip_(path) {
  start(sheet);
}

XlsxReader::XlsxReader(const QByteArray& bytes, const QString& sheet) : zip_(bytes) {
  start(sheet);
}

void XlsxReader::start(const QString& sheet) {
  if (!zip_.isOpen() || !readWorkbook()) {
    error_ = QStringLiteral("Il file non è una cartella di lavoro Excel (.xlsx) leggibile.");
    return;
  }
  int index = -1;
  if (sheet.isEmpty()) {
    index = 0;
  } else {
    // Every sheet is compared, so when two names match case-insensitively the last one wins. A
    // number such as "2" counts only when no sheet has that name, and then picks the second sheet.
    for (int i = 0; i < sheets_.size(); ++i)
      if (sheets_[i].first.compare(sheet.trimmed(), Qt::CaseInsensitive) == 0) index = i;
    bool number = false;
    const int n = sheet.toInt(&number);
    if (index < 0 && number && n >= 1 && n <= sheets_.size()) index = n - 1;
  }
  if (index < 0 || index >= sheets_.size()) {
    error_ = QStringLiteral("Il foglio \"%1\" non esiste nel file.").arg(sheet);
    return;
  }
  // Loaded after the sheet is chosen and before the scanner opens, because cell() reads both
  // tables for every cell.
  readSharedStrings();
  readStyles();
  sheet_ = std::make_unique<SheetScanner>(zip_, sheets_[index].second);
  if (!sheet_->isOpen())
    error_ = QStringLiteral("Il foglio \"%1\" non si può leggere.").arg(sheets_[index].first);
}

XlsxReader::~XlsxReader() = default;

QStringList XlsxReader::sheets() const {
  QStringList out;
  for (const auto& s : sheets_) out << s.first;
  return out;
}

bool XlsxReader::readWorkbook() {
  const QByteArray workbook = zip_.read(QStringLiteral("xl/workbook.xml"));
  const QByteArray rels = zip_.read(QStringLiteral("xl/_rels/workbook.xml.rels"));
  if (workbook.isEmpty()) return false;
  QHash<QString, QString> targets;
  for (QXmlStreamReader x(rels); !x.atEnd();) {
    if (x.readNext() == QXmlStreamReader::StartElement && isName(x, QLatin1String("Relationship")))
      targets.insert(x.attributes().value(QLatin1String("Id")).toString(),
                     partPath(x.attributes().value(QLatin1String("Target")).toString()));
  }
  for (QXmlStreamReader x(workbook); !x.atEnd();) {
    if (x.readNext() != QXmlStreamReader::StartElement) continue;
    if (isName(x, QLatin1String("workbookPr"))) {
      const QStringView v = x.attributes().value(QLatin1String("date1904"));
      date1904_ = v == QLatin1String("1") || v == QLatin1String("true");
    } else if (isName(x, QLatin1String("sheet"))) {
      QString id;
      for (const QXmlStreamAttribute& a : x.attributes())
        if (a.name() == QLatin1String("id")) id = a.value().toString();
      const QString name = x.attributes().value(QLatin1String("name")).toString();
      QString part = targets.value(id);
      // A sheet whose id has no relationship falls back to sheetN.xml, numbered by its position in
      // the workbook.
      if (part.isEmpty()) part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheets_.size() + 1);
      sheets_.append({name, part});
    }
  }
  return !sheets_.isEmpty();
}

void XlsxReader::readSharedStrings() {
  SheetScanner s(zip_, QStringLiteral("xl/sharedStrings.xml"));
  if (!s.isOpen()) return;
  QString current;
  bool inItem = false;
  // Each <si> becomes one entry of shared_ in file order, so its position is the index a cell of
  // type "s" carries. Every <t> inside it, rich text runs included, is joined into the one entry.
  for (;;) {
    const auto t = s.next();
    if (t == SheetScanner::Token::EndDocument || t == SheetScanner::Token::Invalid) break;
    if (t == SheetScanner::Token::Start) {
      if (s.is("si")) {
        inItem = true;
        current.clear();
      } else if (inItem && s.is("t")) {
        current += s.readText();
      } else if (inItem && s.is("rPh")) {
        s.readText();  // the phonetic reading is not part of the text
      }
    } else if (t == SheetScanner::Token::End && s.is("si")) {
      shared_.append(current);
      inItem = false;
    }
  }
}

void XlsxReader::readStyles() {
  const QByteArray styles = zip_.read(QStringLiteral("xl/styles.xml"));
  QHash<int, bool> custom;
  bool inXfs = false;
  for (QXmlStreamReader x(styles); !x.atEnd();) {
    const auto t = x.readNext();
    if (t == QXmlStreamReader::StartElement) {
      if (isName(x, QLatin1String("numFmt"))) {
        custom.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                      customDate(x.attributes().value(QLatin1String("formatCode")).toString()));
      } else if (isName(x, QLatin1String("cellXfs"))) {
        inXfs = true;
      } else if (inXfs && isName(x, QLatin1String("xf"))) {
        const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
        // One flag is added per <xf> of cellXfs, in order, so a cell's s attribute indexes
        // dateStyles_. A custom format read earlier overrides the built-in list for the same id.
        dateStyles_.append(custom.contains(id) ? custom.value(id) : builtinDate(id));
      }
    } else if (t == QXmlStreamReader::EndElement && isName(x, QLatin1String("cellXfs"))) {
      inXfs = false;
    }
  }
}

Cell XlsxReader::cell(Kind kind, int style, const QString& value, const QString& inlineText) const {
  switch (kind) {
    case Kind::Shared: {
      bool ok = false;
      const int i = QStringView(value).trimmed().toInt(&ok);
      // A shared index that cannot be read or lies past the table gives an empty cell, which next
      // leaves out of the row.
      return ok && i >= 0 && i < shared_.size() ? Cell::ofText(shared_[i]) : Cell{};
    }
    case Kind::Inline:
      return Cell::ofText(inlineText);
    case Kind::Text:
      return Cell::ofText(value);
    case Kind::Boolean: {
      const bool b = QStringView(value).trimmed() == QLatin1String("1");
      return Cell{Cell::Type::Boolean, b ? QStringLiteral("VERO") : QStringLiteral("FALSO"), double(b), {}};
    }
    case Kind::Date: {
      // Only the first ten characters are kept, so any time is dropped; a value that is not an ISO
      // date stays text.
      const QDate d = QDate::fromString(value.trimmed().left(10), Qt::ISODate);
      return d.isValid() ? Cell::ofDate(d) : Cell::ofText(value);
    }
    case Kind::Number:
      break;
  }
  const QStringView v = QStringView(value).trimmed();
  if (v.isEmpty()) return {};
  bool ok = false;
  const double n = v.toDouble(&ok);
  if (!ok) return Cell::ofText(value);
  // A number becomes a date only when its style flags a date format and the serial yields a valid
  // date. Otherwise it stays a number.
  if (style >= 0 && style < dateStyles_.size() && dateStyles_[style]) {
    const QDate d = dateFromSerial(n, date1904_);
    if (d.isValid()) return Cell::ofDate(d);
  }
  return Cell::ofNumber(n);
}

bool XlsxReader::next(Row& row, int& number) {
  if (!sheet_ || !error_.isEmpty()) return false;
  row.clear();
  bool inRow = false;
  int rowNumber = 0;
  // The cell being read.
  int column = -1, style = -1;
  Kind kind = Kind::Number;
  QString value, inlineText;
  using Token = SheetScanner::Token;
  SheetScanner& x = *sheet_;
  for (;;) {
    const Token t = x.next();
    if (t == Token::EndDocument) return false;
    if (t == Token::Invalid) {
      error_ = QStringLiteral("Il foglio è danneggiato: %1").arg(x.error());
      return false;
    }
    if (t == Token::Start) {
      if (x.is("row")) {
        inRow = true;
        row.clear();
        bool ok = false;
        rowNumber = toInt(x.rawAttribute("r"), &ok);
        // A missing, unreadable or non-increasing r becomes one past the last row read, so row
        // numbers always grow.
        if (!ok || rowNumber <= lastRow_) rowNumber = lastRow_ + 1;
      } else if (inRow && x.is("c")) {
        const QByteArrayView ref = x.rawAttribute("r");
        // A cell without a reference, or with one that has no letters, goes right after the cells
        // already placed.
        column = ref.isEmpty() ? int(row.size()) : referenceColumn(ref);
        if (column < 0) column = int(row.size());
        // "str" is a formula's text, "e" an error: both read as text.
        const QByteArrayView t = x.rawAttribute("t");
        kind = t.isEmpty() || t == "n" ? Kind::Number
               : t == "s"              ? Kind::Shared
               : t == "inlineStr"      ? Kind::Inline
               : t == "b"              ? Kind::Boolean
               : t == "d"              ? Kind::Date
                                       : Kind::Text;
        const QByteArrayView s = x.rawAttribute("s");
        bool ok = false;
        // Without an s attribute the style is -1, which matches no style; an unreadable one falls
        // back to style 0.
        style = s.isNull() ? -1 : toInt(s, &ok);
        if (!s.isNull() && !ok) style = 0;
        value.clear();
        inlineText.clear();
      } else if (inRow && x.is("v")) {
        value = x.readText();
      } else if (inRow && x.is("is")) {
        // Rich text runs and their phonetic readings: only the <t> of the runs count.
        int depth = 1;
        // The loop ends at the close of <is>, or on a broken or finished document. Only elements
        // other than <t> and <rPh> deepen it.
        while (depth > 0) {
          const Token u = x.next();
          if (u == Token::Invalid || u == Token::EndDocument) break;
          if (u == Token::Start) {
            if (x.is("t"))
              inlineText += x.readText();
            else if (x.is("rPh"))
              x.readText();
            else
              ++depth;
          } else if (u == Token::End) {
            --depth;
          }
        }
      } else if (inRow && x.is("f")) {
        x.readText();  // the formula; its cached result is in <v>
      }
    } else if (t == Token::End) {
      if (inRow && x.is("c")) {
        if (column >= 0 && column < kMaxColumns) {
          const Cell c = cell(kind, style, value, inlineText);
          // Gaps are padded with empty cells, but an empty cell adds nothing, so a row ends at its
          // last non-empty cell. A repeated column overwrites the earlier value.
          if (!c.isEmpty()) {
            while (row.size() < column) row.append(Cell{});
            if (row.size() == column)
              row.append(c);
            else
              row[column] = c;
          }
        }
      } else if (inRow && x.is("row")) {
        inRow = false;
        // lastRow_ advances even for a row with no values, so such rows are skipped but still set
        // the numbering of the next row.
        lastRow_ = rowNumber;
        if (!row.isEmpty()) {
          number = rowNumber;
          return true;
        }
      } else if (x.is("sheetData")) {
        // The end of sheetData ends the sheet, even though the document goes on.
        return false;
      }
    }
  }
}

}  // namespace tabelle
