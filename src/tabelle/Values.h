#pragma once
// A cell made into the value of a field: dates in every usual form, Italian and plain
// numbers, amounts rounded to whole euros, codes upper-cased, texts trimmed and cut. Each
// change the operator should know of comes back as a finding; a value that cannot be
// read comes back as an error.

#include <QDate>
#include <QString>
#include <optional>

#include "tabelle/Reader.h"

namespace tabelle {

struct Parsed {
  QString text;       // texts and codes
  qint64 number = 0;  // integers and amounts
  QDate date;
  bool empty = true;
  QString note;   // a change made to the value ("arrotondato", "tagliato")
  QString error;  // the value cannot be used; empty when it can
};

// `today` decides the century of two-digit years: the latest one not after today's year.
Parsed parseDate(const Cell& cell, bool date1904, const QDate& today);
// `amount`: a value with cents is rounded to whole euros (with a note); otherwise a number
// with decimals is an error.
Parsed parseInteger(const Cell& cell, bool amount);
// Trimmed, upper-cased when `upper`, cut to `width` characters (with a note).
Parsed parseText(const Cell& cell, int width, bool upper);
// A number written "1.234,56", "1234,56", "1,234.56" or "1234.56"; nullopt when it is not one.
std::optional<double> parseNumber(const QString& text);
// Text without case, accents, blanks or punctuation, to compare headers and labels.
QString foldText(const QString& text);

}  // namespace tabelle
