/*
 * Builds cells in the forms every reader shares, chooses a reader by the file's extension, and
 * converts spreadsheet serial dates and column letters. openTable picks the reader through
 * formatOf and discards one that recorded an error while being built, so the caller gets a working
 * reader or null with the message. sheetNames uses the same choice to list a file's sheets.
 */
#include "tabelle/Reader.h"

#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <cstdio>

#include "tabelle/CsvReader.h"
#include "tabelle/OdsReader.h"
#include "tabelle/XlsxReader.h"

namespace tabelle {

Cell Cell::ofNumber(double n) {
  // The plain form a spreadsheet shows: no exponent, no trailing zeros. Whole numbers,
  // nearly every cell of a list, take the short way.
  QString t;
  // 2.5 is written with ten decimals, "2.5000000000", and trimmed to "2.5"; a tiny negative such
  // as -1e-12 gives "-0.0000000000", trimmed to "-0" and then written as "0".
  if (n == std::floor(n) && std::fabs(n) < 1e15) {
    t = QString::number(qint64(n));
  } else {
    t = QString::number(n, 'f', 10);
    if (t.contains(u'.')) {
      while (t.endsWith(u'0')) t.chop(1);
      if (t.endsWith(u'.')) t.chop(1);
    }
    if (t == QLatin1String("-0")) t = QStringLiteral("0");
  }
  return Cell{Type::Number, t, n, {}};
}

Cell Cell::ofDate(const QDate& d) {
  // dd/MM/yyyy without parsing a format for every cell of a column of dates.
  char text[16];
  // Day and month take two digits, the year four.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.day(), d.month(), d.year());
  return Cell{Type::Date, QString::fromLatin1(text), 0, d};
}

Format formatOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm")) return Format::Xlsx;
  if (suffix == QLatin1String("ods")) return Format::Ods;
  return Format::Csv;
}

std::unique_ptr<TableReader> openTable(const QString& path, const ReadOptions& options, QString* error) {
  std::unique_ptr<TableReader> reader;
  if (!QFileInfo(path).isFile()) {
    if (error) *error = QStringLiteral("Il file %1 non esiste.").arg(path);
    return nullptr;
  }
  switch (formatOf(path)) {
    case Format::Xlsx:
      reader = std::make_unique<XlsxReader>(path, options.sheet);
      break;
    case Format::Ods:
      reader = std::make_unique<OdsReader>(path, options.sheet);
      break;
    case Format::Csv: {
      auto file = std::make_unique<QFile>(path);
      if (!file->open(QIODevice::ReadOnly)) {
        if (error)
          *error = QStringLiteral("Impossibile leggere il file %1: %2").arg(path, file->errorString());
        return nullptr;
      }
      // A null separator is passed as 0, asking for detection; a character outside Latin-1 also
      // becomes 0 through toLatin1.
      const char separator = options.separator.isNull() ? 0 : char(options.separator.toLatin1());
      reader = std::make_unique<CsvReader>(std::move(file), separator);
      break;
    }
  }
  // The readers record a file they cannot read in error() instead of failing; such a reader is
  // dropped here.
  if (!reader->error().isEmpty()) {
    if (error) *error = reader->error();
    return nullptr;
  }
  return reader;
}

QStringList sheetNames(const QString& path, QString* error) {
  switch (formatOf(path)) {
    case Format::Xlsx: {
      // The names are returned even when the file has an error, which is passed on.
      XlsxReader r(path, QString());
      if (!r.error().isEmpty() && error) *error = r.error();
      return r.sheets();
    }
    case Format::Ods:
      return OdsReader::sheets(path, error);
    case Format::Csv:
      break;
  }
  // A CSV file is one unnamed table, hence a single empty name.
  return {QString()};
}

QDate dateFromSerial(double serial, bool date1904) {
  if (!std::isfinite(serial) || serial < 0 || serial > 2958465) return {};
  // The fraction, the time of day, is dropped.
  const qint64 days = qint64(std::floor(serial));
  if (date1904) return QDate(1904, 1, 1).addDays(days);
  // The 1900 system counts a 29 February 1900 that never was: serial 60.
  if (days == 0 || days == 60) return {};
  // Below 60 the count starts one day later than from 61 on, so serials 59 and 61 fall on
  // consecutive days.
  return days < 60 ? QDate(1899, 12, 31).addDays(days) : QDate(1899, 12, 30).addDays(days);
}

int columnIndex(QStringView letters) {
  if (letters.isEmpty() || letters.size() > 3) return -1;
  int n = 0;
  for (QChar c : letters) {
    const char16_t u = c.toUpper().unicode();
    if (u < u'A' || u > u'Z') return -1;
    // Letters count in bijective base 26: "AB" gives 1*26+2 = 28, minus 1 = 27; at most three
    // letters, up to "ZZZ".
    n = n * 26 + (u - u'A' + 1);
  }
  return n - 1;
}

QString columnLetters(int index) {
  QString out;
  // The inverse of columnIndex: index 27 gives n = 28, letter 'B', then n = 1, letter 'A', so
  // "AB"; a negative index gives an empty text.
  for (int n = index + 1; n > 0; n = (n - 1) / 26) out.prepend(QChar(u'A' + (n - 1) % 26));
  return out;
}

}  // namespace tabelle
