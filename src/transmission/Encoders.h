#pragma once
// Field encoders of the transmission records. Numbers are never cut here: a value wider
// than its field gives a longer text, and the record builders refuse it before it gets
// into a record.

#include <QDate>
#include <QString>

namespace transmission {

// AN: text left-aligned, blanks on the right, cut to `width`.
QString PadTesto(const QString& text, int width);

// NZ: decimal digits right-aligned, zeros on the left. A negative value keeps its sign in
// front of the zeros ("-05"); no field of the layouts takes one.
QString PadNumero(qint64 value, int width);

// TZ: the text unchanged, right-aligned, zeros on the left.
QString PadCifre(const QString& text, int width);

// NB: decimal digits right-aligned, blanks on the left; 0 is written as blanks only.
QString PadNumeroVuoto(qint64 value, int width);

// DZ: "ddmmyyyy"; a date not set is "00000000".
QString FormatData(const QDate& date);

// DB: "ddmmyyyy"; a date not set is eight blanks.
QString FormatDataVuota(const QDate& date);

}  // namespace transmission
