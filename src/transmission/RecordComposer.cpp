#include "transmission/RecordComposer.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>

#include "platform/Text.h"
#include "transmission/Encoders.h"

namespace transmission {
namespace {

QString units(int width, bool digits) {
  if (digits) return width == 1 ? QStringLiteral("1 cifra") : QStringLiteral("%1 cifre").arg(width);
  return width == 1 ? QStringLiteral("1 carattere") : QStringLiteral("%1 caratteri").arg(width);
}

bool isControl(char16_t u) {
  return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

// Field values are a few characters long: copied inline, four at a time, they cost less
// than a call to memcpy, which the compiler would make of a plain loop or std::copy_n.
char16_t* copyShort(char16_t* out, const char16_t* in, qsizetype n) {
  for (; n >= 4; n -= 4, in += 4, out += 4) {
    quint64 four;
    std::memcpy(&four, in, sizeof four);
    std::memcpy(out, &four, sizeof four);
  }
  for (; n > 0; --n) *out++ = *in++;
  return out;
}

}  // namespace

RecordComposer::RecordComposer(const QList<FieldSpec>& fields, std::function<QString()> context, int first,
                               int last)
    : fields_(fields), context_(std::move(context)), first_(first) {
  if (last <= 0) last = fields.isEmpty() ? 0 : fields.last().start + fields.last().width - 1;
  length_ = last - first + 1;
  next_ = 0;
  while (next_ < fields.size() && fields[next_].start < first) ++next_;
  end_ = next_;
  int covered = 0;
  while (end_ < fields.size() && fields[end_].start + fields[end_].width - 1 <= last)
    covered += fields[end_++].width;
  if (covered != length_)
    internalError(QStringLiteral("posizioni %1-%2 non coperte dai campi").arg(first).arg(last));
  // The record is written in place: place() and put() let no field past length_.
  record_ = QString(qMax(length_, 0), Qt::Uninitialized);
  out_ = reinterpret_cast<char16_t*>(record_.data());
}

void RecordComposer::putFixedFields() {
  while (next_ < end_ && (fields_[next_].encoding == Encoding::K || fields_[next_].encoding == Encoding::F)) {
    const FieldSpec& f = fields_[next_++];
    if (f.encoding == Encoding::F) {
      if (place(f, f.width)) {
        std::fill_n(out_ + size_, f.width, u' ');
        size_ += f.width;
      }
      continue;
    }
    const qsizetype size = qsizetype(std::strlen(f.constant));
    if (size != f.width) {
      put(f, QString::fromLatin1(f.constant));  // refused there, with what it holds
    } else if (place(f, size)) {
      std::copy_n(f.constant, size, out_ + size_);  // Latin-1: each byte is its character
      size_ += size;
    }
  }
}

const FieldSpec* RecordComposer::take(const char* name) {
  if (!error_.isEmpty()) return nullptr;
  putFixedFields();
  // The builders pass the literals of the tables' names, usually the very same pointers.
  if (next_ >= end_ || (fields_[next_].name != name && std::strcmp(fields_[next_].name, name) != 0)) {
    internalError(QStringLiteral("campo %1 fuori posto").arg(QLatin1String(name)));
    return nullptr;
  }
  return &fields_[next_++];
}

void RecordComposer::put(const FieldSpec& field, const QString& encoded) {
  if (!error_.isEmpty()) return;
  if (field.start - first_ != size_ || encoded.size() != field.width) {
    internalError(QStringLiteral("campo %1 di %2 caratteri in posizione %3, atteso di %4 in posizione %5")
                      .arg(QLatin1String(field.name))
                      .arg(encoded.size())
                      .arg(first_ + size_)
                      .arg(field.width)
                      .arg(field.start));
    return;
  }
  copyShort(out_ + size_, reinterpret_cast<const char16_t*>(encoded.constData()), encoded.size());
  size_ += encoded.size();
}

bool RecordComposer::checkCharacters(const FieldSpec& field, QStringView written) {
  // Nearly every value is printable ASCII: one pass without branches tells.
  const char16_t* in = written.utf16();
  unsigned outside = 0;
  for (qsizetype i = 0; i < written.size(); ++i) outside |= unsigned(char16_t(in[i] - 0x20) >= 0x5F);
  if (!outside) return true;
  for (qsizetype i = 0; i < written.size(); ++i) {
    const char16_t u = written[i].unicode();
    if (u >= 0x20 && u < 0x7F) continue;
    if (isControl(u)) {
      refuse(field, QStringLiteral(
                        "contiene un carattere di controllo (codice %1), che non può essere scritto nel file")
                        .arg(int(u)));
      return false;
    }
    if (!platform::isWindows1252(u)) {
      const bool pair =
          QChar::isHighSurrogate(u) && i + 1 < written.size() && written[i + 1].isLowSurrogate();
      refuse(field, QStringLiteral("contiene il carattere «%1», che non può essere scritto nel file")
                        .arg(written.mid(i, pair ? 2 : 1)));
      return false;
    }
  }
  return true;
}

void RecordComposer::refuse(const FieldSpec& field, const QString& problem) {
  if (error_.isEmpty())
    error_ = QStringLiteral("%1: il campo %2 %3.").arg(context_(), QString::fromUtf8(field.label), problem);
}

void RecordComposer::internalError(const QString& what) {
  // A builder out of step with its table: a fault of the program, never of the data.
  Q_ASSERT_X(false, "RecordComposer", qPrintable(what));
  if (error_.isEmpty())
    error_ = QStringLiteral("%1: errore interno nella composizione del record (%2).").arg(context_(), what);
}

// The fields go straight into the record, padded as the encoders of Encoders.h pad them
// (PadTesto, PadCifre, PadNumero, PadNumeroVuoto, FormatData, FormatDataVuota), without a
// text of their own: a file of 100,000 long records passes here millions of times.

bool RecordComposer::place(const FieldSpec& field, qsizetype size) {
  if (!error_.isEmpty()) return false;
  if (field.start - first_ != size_ || size > field.width) {
    internalError(QStringLiteral("campo %1 di %2 caratteri in posizione %3, atteso di %4 in posizione %5")
                      .arg(QLatin1String(field.name))
                      .arg(size)
                      .arg(first_ + size_)
                      .arg(field.width)
                      .arg(field.start));
    return false;
  }
  return true;
}

void RecordComposer::append(const FieldSpec& field, QStringView value, QChar fill, bool right) {
  if (!place(field, value.size())) return;
  const qsizetype pad = field.width - value.size();
  char16_t* out = out_ + size_;
  if (right) out = std::fill_n(out, pad, fill.unicode());
  out = copyShort(out, value.utf16(), value.size());
  if (!right) std::fill_n(out, pad, fill.unicode());
  size_ += field.width;
}

void RecordComposer::text(const char* name, const QString& value) {
  const FieldSpec* f = take(name);
  if (!f) return;
  if (f->encoding == Encoding::AN) {
    const QStringView written = QStringView(value).left(f->width);
    if (checkCharacters(*f, written)) append(*f, written, QLatin1Char(' '), false);
  } else if (f->encoding == Encoding::TZ) {
    if (value.size() > f->width)
      return refuse(*f, QStringLiteral("supera la lunghezza prevista (%1)").arg(units(f->width, false)));
    if (checkCharacters(*f, value)) append(*f, value, QLatin1Char('0'), true);
  } else {
    internalError(QStringLiteral("campo %1 non testuale").arg(QLatin1String(name)));
  }
}

void RecordComposer::number(const char* name, qint64 value) {
  const FieldSpec* f = take(name);
  if (!f) return;
  if (f->encoding != Encoding::NZ && f->encoding != Encoding::NB)
    return internalError(QStringLiteral("campo %1 non numerico").arg(QLatin1String(name)));
  if (value < 0)
    return refuse(
        *f, QStringLiteral("ha un valore negativo (%1), che il tracciato non può rappresentare").arg(value));
  if (f->encoding == Encoding::NB && value == 0) return append(*f, {}, QLatin1Char(' '), true);
  char16_t digits[24];
  int n = 0;
  for (quint64 v = quint64(value); n == 0 || v > 0; v /= 10) digits[23 - n++] = char16_t(u'0' + v % 10);
  if (n > f->width)
    return refuse(*f, QStringLiteral("supera la lunghezza prevista (%1)").arg(units(f->width, true)));
  append(*f, QStringView(digits + 24 - n, n), QLatin1Char(f->encoding == Encoding::NZ ? '0' : ' '), true);
}

void RecordComposer::date(const char* name, const QDate& value) {
  const FieldSpec* f = take(name);
  if (!f) return;
  if (f->encoding != Encoding::DZ && f->encoding != Encoding::DB)
    return internalError(QStringLiteral("campo %1 non di data").arg(QLatin1String(name)));
  if (!value.isValid()) return append(*f, {}, QLatin1Char(f->encoding == Encoding::DZ ? '0' : ' '), true);
  int y = 0, m = 0, d = 0;
  value.getDate(&y, &m, &d);
  if (y < 1 || y > 9999) return refuse(*f, QStringLiteral("contiene una data non valida"));
  const char16_t text[8] = {char16_t(u'0' + d / 10),      char16_t(u'0' + d % 10),
                            char16_t(u'0' + m / 10),      char16_t(u'0' + m % 10),
                            char16_t(u'0' + y / 1000),    char16_t(u'0' + y / 100 % 10),
                            char16_t(u'0' + y / 10 % 10), char16_t(u'0' + y % 10)};
  append(*f, QStringView(text, 8), QLatin1Char(' '), false);
}

void RecordComposer::blank(const char* name) {
  if (const FieldSpec* f = take(name)) append(*f, {}, QLatin1Char(' '), false);
}

void RecordComposer::exact(const char* name, const QString& value) {
  if (const FieldSpec* f = take(name)) put(*f, value);
}

BuildResult RecordComposer::fail(const QString& message) {
  if (error_.isEmpty()) error_ = QStringLiteral("%1: %2").arg(context_(), message);
  return BuildResult::failure(error_);
}

BuildResult RecordComposer::finish() {
  if (error_.isEmpty()) {
    putFixedFields();
    if (error_.isEmpty() && next_ < end_)
      internalError(QStringLiteral("campo %1 non impostato").arg(QLatin1String(fields_[next_].name)));
    if (error_.isEmpty() && size_ != length_)
      internalError(QStringLiteral("%1 caratteri invece di %2").arg(size_).arg(length_));
  }
  if (!error_.isEmpty()) return BuildResult::failure(error_);
  // Handed over, not shared: the builders upper-case it in place.
  return BuildResult::success(std::move(record_));
}

}  // namespace transmission
