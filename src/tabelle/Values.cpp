/*
 * Turns table cells into field values held in a Parsed. An empty cell gives the default Parsed
 * with empty set. A readable value clears empty, a change the operator should see goes in note,
 * and an unreadable value puts its reason in error. parseNumber serves both integers and dates,
 * accepting Italian and plain separators. parseDate takes typed dates, serial numbers or text,
 * parseText makes one-line trimmed texts, and foldText gives a comparison key for headers and
 * labels.
 */
#include "tabelle/Values.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "platform/Text.h"

namespace tabelle {

namespace {
Parsed emptyValue() {
  return Parsed{};
}

// Two-digit years take the latest century not after today's year. With today in 2024, "24" gives
// 2024 and "25" gives 1925. An impossible day makes an invalid QDate, which parseDate reports as
// an error.
QDate fromParts(int day, int month, int year, int digits, const QDate& today) {
  if (digits == 2) {
    year += 2000;
    if (year > today.year()) year -= 100;
  }
  return QDate(year, month, day);
}
}  // namespace

std::optional<double> parseNumber(const QString& input) {
  QString t = input.trimmed();
  t.remove(u' ').remove(QChar(0x00A0)).remove(u'\'');
  if (t.startsWith(u'+')) t.remove(0, 1);
  if (t.endsWith(u'€')) t.chop(1);
  if (t.startsWith(u'€')) t.remove(0, 1);
  if (t.isEmpty()) return std::nullopt;
  const qsizetype dot = t.lastIndexOf(u'.'), comma = t.lastIndexOf(u',');
  if (dot >= 0 && comma >= 0) {
    // Both: the last one separates the decimals, the other groups thousands.
    if (comma > dot) {
      // For "1.234,56" the comma comes last, so the dots go and the comma becomes the point,
      // giving "1234.56". "1,234.56" takes the other branch and only loses its comma.
      t.remove(u'.');
      t.replace(u',', u'.');
    } else {
      t.remove(u',');
    }
  } else if (comma >= 0) {
    if (t.count(u',') > 1) return std::nullopt;
    t.replace(u',', u'.');
  } else if (dot >= 0) {
    // Dots alone in groups of three are thousands, as Italian lists write them (1.234,
    // 1.234.567); a dot before one, two or four digits is a decimal point.
    static const QRegularExpression groups(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})+$"));
    // "1.234.567" matches and becomes 1234567, so "1.234" always reads as 1234, never 1.234. "1.5"
    // and "1.2345" fail the pattern and keep their dot as a decimal point, while "1.2.3" fails it
    // and is refused by the count.
    if (groups.match(t).hasMatch())
      t.remove(u'.');
    else if (t.count(u'.') > 1)
      return std::nullopt;
  }
  static const QRegularExpression plain(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
  if (!plain.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double n = t.toDouble(&ok);
  if (!ok || !std::isfinite(n)) return std::nullopt;
  return n;
}

Parsed parseDate(const Cell& cell, bool date1904, const QDate& today) {
  if (cell.isEmpty()) return emptyValue();
  Parsed p;
  p.empty = false;
  if (cell.type == Cell::Type::Date) {
    p.date = cell.date;
  } else if (cell.type == Cell::Type::Number) {
    p.date = dateFromSerial(cell.number, date1904);
  } else {
    const QString t = cell.text.trimmed();
    static const QRegularExpression dmy(
        QStringLiteral("^(\\d{1,2})[/\\-.](\\d{1,2})[/\\-.](\\d{4}|\\d{2})$"));
    static const QRegularExpression ymd(QStringLiteral(
        "^(\\d{4})[\\-/.](\\d{1,2})[\\-/.](\\d{1,2})(?:[T ]\\d{1,2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?Z?)?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
    // Day comes before month, so "05/03/24" is 5 March. Slash, dash and dot are all accepted as
    // separators, even mixed.
    if (const auto m = dmy.match(t); m.hasMatch()) {
      p.date = fromParts(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                         int(m.captured(3).size()), today);
    } else if (const auto m2 = ymd.match(t); m2.hasMatch()) {
      p.date = QDate(m2.captured(1).toInt(), m2.captured(2).toInt(), m2.captured(3).toInt());
    } else if (const auto m3 = compact.match(t); m3.hasMatch()) {
      p.date = QDate(m3.captured(3).toInt(), m3.captured(2).toInt(), m3.captured(1).toInt());
    } else if (const auto n = parseNumber(t); n && *n >= 1 && *n < 2958466 && t.indexOf(u',') < 0) {
      p.date = dateFromSerial(*n, date1904);
    }
  }
  if (!p.date.isValid()) p.error = QStringLiteral("Data non valida");
  return p;
}

Parsed parseInteger(const Cell& cell, bool amount) {
  if (cell.isEmpty()) return emptyValue();
  Parsed p;
  p.empty = false;
  std::optional<double> n;
  if (cell.type == Cell::Type::Number || cell.type == Cell::Type::Boolean)
    n = cell.number;
  else
    n = parseNumber(cell.text);
  if (!n || std::fabs(*n) >= 2147483647.0) {
    p.error = QStringLiteral("Numero non valido");
    return p;
  }
  const double whole = std::round(*n);
  // A difference within 1e-9 of a whole number counts as whole. Otherwise, with amount set,
  // "12,50" is rounded half away from zero to 13 with a note; without amount the value is refused.
  if (std::fabs(*n - whole) > 1e-9) {
    if (!amount) {
      p.error = QStringLiteral("Numero intero atteso");
      return p;
    }
    p.note = QStringLiteral("Importo arrotondato all'euro");
  }
  p.number = qint64(whole);
  return p;
}

Parsed parseText(const Cell& cell, int width, bool upper) {
  if (cell.isEmpty()) return emptyValue();
  Parsed p;
  p.empty = false;
  QString t = cell.text.trimmed();
  // Line breaks inside a quoted field or a cell have no place in a one-line field.
  t.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
  // Most cells are upper case already and shared with the reader: left shared then.
  if (upper && std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; }))
    t = platform::upperAscii(std::move(t));
  // The cut comes after upper-casing and is followed by a second trim, so a value cut just after a
  // blank ends shorter than width. A width of 0 or less sets no limit.
  if (width > 0 && t.size() > width) {
    t.truncate(width);
    t = t.trimmed();
    p.note = QStringLiteral("Testo tagliato a %1 caratteri").arg(width);
  }
  p.text = t;
  return p;
}

QString foldText(const QString& text) {
  bool ascii = true;
  for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
  if (ascii) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
      if (c.isLetterOrNumber()) out += c.toLower();
    return out;
  }
  // Pure ASCII text skips normalization. Here decomposition splits an accented letter into a base
  // letter and a combining mark, which is not a letter, so "Città" folds to "citta".
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  for (QChar c : decomposed)
    if (c.isLetterOrNumber()) out += c.toLower();
  return out;
}

}  // namespace tabelle
