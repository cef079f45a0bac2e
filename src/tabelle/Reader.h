#pragma once
// A table read row by row from a CSV file or a spreadsheet: cells with the type the file
// gave them, never more than a few rows in memory.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace tabelle {

struct Cell {
  enum class Type { Empty, Text, Number, Boolean, Date };
  Type type = Type::Empty;
  QString text;       // the cell as the operator sees it (for a number, its plain form)
  double number = 0;  // Number, Boolean (0 or 1)
  QDate date;         // Date

  static Cell ofText(const QString& t) { return t.isEmpty() ? Cell{} : Cell{Type::Text, t, 0, {}}; }
  static Cell ofNumber(double n);
  static Cell ofDate(const QDate& d);
  bool isEmpty() const {
    if (type == Type::Empty) return true;
    if (type != Type::Text) return false;
    for (QChar c : text)
      if (!c.isSpace()) return false;
    return true;
  }
};
using Row = QList<Cell>;

class TableReader {
 public:
  virtual ~TableReader() = default;
  // The next row that holds something and its number in the file (1 for the first row);
  // false at the end or on an error (error() then says why).
  virtual bool next(Row& row, int& number) = 0;
  // Empty while the file reads well; otherwise an Italian sentence.
  QString error() const { return error_; }
  // Spreadsheet serial numbers count days from 1904 instead of 1900.
  bool date1904() const { return date1904_; }

 protected:
  QString error_;
  bool date1904_ = false;
};

enum class Format { Csv, Xlsx, Ods };
// By the file's extension: .xlsx, .ods, anything else is read as CSV/TSV.
Format formatOf(const QString& path);

struct ReadOptions {
  QString sheet;    // a spreadsheet's sheet, by name or number (1 = first); empty: the first
  QChar separator;  // CSV only; null: detected from the first lines
};

// Opens the file for reading; null and *error set when it cannot be read.
std::unique_ptr<TableReader> openTable(const QString& path, const ReadOptions& options, QString* error);

// The sheets of a spreadsheet, in order; one unnamed entry for a CSV file.
QStringList sheetNames(const QString& path, QString* error);

// Days since the spreadsheet's epoch to a date (1900 system with its 29/02/1900, or 1904).
QDate dateFromSerial(double serial, bool date1904);
// "A" -> 0, "AB" -> 27; -1 when not a column letter.
int columnIndex(QStringView letters);
QString columnLetters(int index);

}  // namespace tabelle
