#include "transmission/Encoders.h"

namespace transmission {
namespace {

QString formatDate(const QDate& date) {
  // Built by hand: QDate::toString would follow the locale's digits and a year beyond
  // 9999 must show up as a longer text, which the builders refuse.
  return QStringLiteral("%1%2%3")
      .arg(date.day(), 2, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.year(), 4, 10, QLatin1Char('0'));
}

}  // namespace

QString PadTesto(const QString& text, int width) {
  return text.left(width).leftJustified(width, QLatin1Char(' '));
}

QString PadNumero(qint64 value, int width) {
  if (value < 0) {
    // The magnitude of the smallest qint64 does not fit a qint64; quint64 holds it.
    const quint64 magnitude = quint64(0) - quint64(value);
    return QLatin1Char('-') + QString::number(magnitude).rightJustified(width - 1, QLatin1Char('0'));
  }
  return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

QString PadCifre(const QString& text, int width) {
  return text.rightJustified(width, QLatin1Char('0'));
}

QString PadNumeroVuoto(qint64 value, int width) {
  if (value == 0) return QString(width, QLatin1Char(' '));
  return QString::number(value).rightJustified(width, QLatin1Char(' '));
}

QString FormatData(const QDate& date) {
  return date.isValid() ? formatDate(date) : QStringLiteral("00000000");
}

QString FormatDataVuota(const QDate& date) {
  return date.isValid() ? formatDate(date) : QString(8, QLatin1Char(' '));
}

}  // namespace transmission
