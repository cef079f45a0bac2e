/*
 * Composes one fixed-width record, or a window of its positions, directly into a byte buffer from
 * a table of FieldSpec entries. Builders fill fields in the table's order, and every call first
 * writes any constant or filler fields before the named one. A value the data cannot supply is
 * refused: the field is blanked, a Rifiuto is kept and composition goes on, so one record reports
 * all its problems. A builder out of step with the table is an internal error instead, and it
 * stops every later write. finish turns the outcome into a BuildResult.
 */
#include "transmission/RecordComposer.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>

#include "platform/Text.h"
#include "transmission/Encoders.h"

namespace transmission {
namespace {

// Italian units for the length messages, in singular or plural: units(1, true) gives "1 cifra" and
// units(5, false) gives "5 caratteri".
QString units(int width, bool digits) {
  if (digits) return width == 1 ? QStringLiteral("1 cifra") : QStringLiteral("%1 cifre").arg(width);
  return width == 1 ? QStringLiteral("1 carattere") : QStringLiteral("%1 caratteri").arg(width);
}

// C0 controls, DEL and the C1 range 0x80 to 0x9F.
bool isControl(char16_t u) {
  return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

}  // namespace

RecordComposer::RecordComposer(const QList<FieldSpec>& fields, std::function<QString()> context, int first,
                               int last)
    : fields_(fields), context_(std::move(context)), first_(first) {
  // With no explicit end, the window runs to the last position of the table's last field.
  if (last <= 0) last = fields.isEmpty() ? 0 : fields.last().start + fields.last().width - 1;
  length_ = last - first + 1;
  next_ = 0;
  while (next_ < fields.size() && fields[next_].start < first) ++next_;
  end_ = next_;
  int covered = 0;
  while (end_ < fields.size() && fields[end_].start + fields[end_].width - 1 <= last)
    covered += fields[end_++].width;
  // The widths of the fields inside the window must add up to its length. A gap or overlap in the
  // table shows up here, before anything is written.
  if (covered != length_)
    internalError(QStringLiteral("posizioni %1-%2 non coperte dai campi").arg(first).arg(last));
  // The record is written in place: place() lets no field past length_.
  record_ = QByteArray(qMax(length_, 0), Qt::Uninitialized);
  out_ = record_.data();
}

void RecordComposer::putFixedFields() {
  // Runs over K and F fields until the next field a builder must fill, or the end of the window. F
  // fields become spaces, and K fields are copied from their constant.
  while (next_ < end_ && (fields_[next_].encoding == Encoding::K || fields_[next_].encoding == Encoding::F)) {
    const FieldSpec& f = fields_[next_++];
    if (f.encoding == Encoding::F) {
      if (place(f, f.width)) {
        std::fill_n(out_ + size_, f.width, ' ');
        size_ += f.width;
      }
      continue;
    }
    const qsizetype size = qsizetype(std::strlen(f.constant));
    // A constant whose length differs from its field's width would shift every field after it.
    if (size != f.width) {
      internalError(QStringLiteral("costante %1 di %2 caratteri invece di %3")
                        .arg(QLatin1String(f.name))
                        .arg(size)
                        .arg(f.width));
    } else if (place(f, size)) {
      std::copy_n(f.constant, size, out_ + size_);  // ASCII, as every constant of the tables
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

// Called only when the fast path of append met a character outside printable ASCII. It rewrites
// the same output bytes, one Windows-1252 byte per character.
bool RecordComposer::encodeOther(const FieldSpec& field, QStringView value, char* out) {
  const char16_t* in = value.utf16();
  const qsizetype n = value.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = in[i];
    if (isControl(u)) {
      refuse(field,
             QStringLiteral(
                 "contiene un carattere di controllo (codice %1), che non può essere scritto nel file")
                 .arg(int(u)),
             value.toString());
      return false;
    }
    const int byte = platform::windows1252Byte(u);
    if (byte < 0) {
      // A surrogate pair is quoted whole in the message, so the operator sees the real character
      // and not half of it.
      const bool pair = QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(in[i + 1]);
      refuse(field,
             QStringLiteral("contiene il carattere «%1», che non può essere scritto nel file")
                 .arg(value.mid(i, pair ? 2 : 1)),
             value.toString());
      return false;
    }
    out[i] = char(byte);
  }
  return true;
}

void RecordComposer::refuse(const FieldSpec& field, const QString& problem, const QString& valore) {
  // The refused field is still written as spaces, so size_ advances and the next field keeps its
  // position. When append refuses through encodeOther, it returns before advancing size_ itself.
  if (!place(field, 0)) return;
  const ColonnaCampo c = colonnaDelCampo(field.name);
  const QString motivo = QStringLiteral("il campo %1 %2.").arg(QString::fromUtf8(field.label), problem);
  rifiuti_.append(
      {c.colonna, c.richiedente, valore, QStringLiteral("%1: %2").arg(context_(), motivo), motivo});
  std::fill_n(out_ + size_, field.width, ' ');
  size_ += field.width;
}

// Records a refusal that belongs to no field of the record and writes nothing. The caller fills
// the field separately.
void RecordComposer::refuse(const QString& colonna, bool richiedente, const QString& valore,
                            const QString& message) {
  rifiuti_.append({colonna, richiedente, valore, QStringLiteral("%1: %2").arg(context_(), message), message});
}

const ValoreNonLetto* RecordComposer::unread(const char* name) const {
  if (!unread_) return nullptr;
  for (const ValoreNonLetto& v : *unread_)
    if (v.colonna == QLatin1String(name)) return &v;
  return nullptr;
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
  // The field must start exactly where the record has reached, counted from first_, and the value
  // must fit its width. Together these keep every write inside record_.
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

void RecordComposer::append(const FieldSpec& field, QStringView value, char fill, bool right) {
  if (!place(field, value.size())) return;
  const qsizetype pad = field.width - value.size();
  char* out = out_ + size_;
  // Right-aligned fields get their padding first and the value after it; left-aligned ones get the
  // value first.
  if (right) out = std::fill_n(out, pad, fill);
  // Nearly every value is printable ASCII: it is narrowed in one pass without branches,
  // which also tells whether it was; only otherwise is it looked at character by character.
  const char16_t* in = value.utf16();
  unsigned outside = 0;
  for (qsizetype i = 0; i < value.size(); ++i) {
    // Subtracting 0x20 in 16 bits maps 0x20–0x7E to 0–0x5E. Anything below 0x20 wraps to a large
    // value, and anything from 0x7F up stays at 0x5F or more. So 'A' (0x41) gives 0x21 and passes,
    // while 'é' (0xE9) gives 0xC9 and is flagged.
    outside |= unsigned(char16_t(in[i] - 0x20) >= 0x5F);
    out[i] = char(in[i]);
  }
  if (outside && !encodeOther(field, value, out)) return;
  if (!right) std::fill_n(out + value.size(), pad, fill);
  size_ += field.width;
}

void RecordComposer::appendAscii(const FieldSpec& field, const char* digits, qsizetype size, char fill,
                                 bool right) {
  if (!place(field, size)) return;
  const qsizetype pad = field.width - size;
  char* out = out_ + size_;
  if (right) out = std::fill_n(out, pad, fill);
  out = std::copy_n(digits, size, out);
  if (!right) std::fill_n(out, pad, fill);
  size_ += field.width;
}

void RecordComposer::text(const char* name, const QString& value) {
  const FieldSpec* f = take(name);
  if (!f) return;
  if (f->encoding == Encoding::AN) {
    // AN text is cut to the field's width without a refusal and padded with spaces on the right.
    append(*f, QStringView(value).left(f->width), ' ', false);
  } else if (f->encoding == Encoding::TZ) {
    // TZ text is never cut: a longer value is refused. A shorter one is padded with zeros on the
    // left, so "7" in a width of 3 becomes "007".
    if (value.size() > f->width)
      return refuse(*f, QStringLiteral("supera la lunghezza prevista (%1)").arg(units(f->width, false)),
                    value);
    append(*f, value, '0', true);
  } else {
    internalError(QStringLiteral("campo %1 non testuale").arg(QLatin1String(name)));
  }
}

void RecordComposer::number(const char* name, qint64 value) {
  const FieldSpec* f = take(name);
  if (!f) return;
  if (f->encoding != Encoding::NZ && f->encoding != Encoding::NB)
    return internalError(QStringLiteral("campo %1 non numerico").arg(QLatin1String(name)));
  // A value the import could not read as an integer is refused with its original text, whatever
  // value the builder passes.
  if (unread_ && !unread_->isEmpty())
    if (const ValoreNonLetto* v = unread(name); v && !v->intero)
      return refuse(*f, QStringLiteral("contiene «%1», che non è un numero intero").arg(v->testo), v->testo);
  if (value < 0)
    return refuse(
        *f, QStringLiteral("ha un valore negativo (%1), che il tracciato non può rappresentare").arg(value),
        QString::number(value));
  // An NB field holding zero is written as all spaces.
  if (f->encoding == Encoding::NB && value == 0) return appendAscii(*f, "", 0, ' ', true);
  char digits[24];
  int n = 0;
  // Digits are produced from the right end of the buffer. The n == 0 test makes zero give "0". For
  // example, 305 gives "305", which becomes "00305" in an NZ field of width 5.
  for (quint64 v = quint64(value); n == 0 || v > 0; v /= 10) digits[23 - n++] = char('0' + v % 10);
  if (n > f->width)
    return refuse(*f, QStringLiteral("supera la lunghezza prevista (%1)").arg(units(f->width, true)),
                  QString::number(value));
  appendAscii(*f, digits + 24 - n, n, f->encoding == Encoding::NZ ? '0' : ' ', true);
}

void RecordComposer::date(const char* name, const QDate& value) {
  const FieldSpec* f = take(name);
  if (!f) return;
  if (f->encoding != Encoding::DZ && f->encoding != Encoding::DB)
    return internalError(QStringLiteral("campo %1 non di data").arg(QLatin1String(name)));
  if (unread_ && !unread_->isEmpty())
    if (const ValoreNonLetto* v = unread(name))
      return refuse(*f, QStringLiteral("contiene «%1», che non è una data valida").arg(v->testo), v->testo);
  // A missing date is written as zeros in a DZ field and as spaces in a DB field.
  if (!value.isValid()) return appendAscii(*f, "", 0, f->encoding == Encoding::DZ ? '0' : ' ', true);
  int y = 0, m = 0, d = 0;
  value.getDate(&y, &m, &d);
  if (y < 1 || y > 9999)
    return refuse(*f, QStringLiteral("contiene una data non valida"), value.toString(Qt::ISODate));
  // Day, month and four-digit year with no separators: 5 March 2012 becomes "05032012".
  const char text[8] = {char('0' + d / 10),      char('0' + d % 10),   char('0' + m / 10),
                        char('0' + m % 10),      char('0' + y / 1000), char('0' + y / 100 % 10),
                        char('0' + y / 10 % 10), char('0' + y % 10)};
  appendAscii(*f, text, 8, ' ', false);
}

void RecordComposer::blank(const char* name) {
  if (const FieldSpec* f = take(name)) appendAscii(*f, "", 0, ' ', false);
}

void RecordComposer::exact(const char* name, const QString& value) {
  const FieldSpec* f = take(name);
  if (!f) return;
  // A value that does not fill its width exactly is a builder fault, not bad data, so it is an
  // internal error and not a refusal.
  if (value.size() != f->width)
    return internalError(QStringLiteral("campo %1 di %2 caratteri invece di %3")
                             .arg(QLatin1String(name))
                             .arg(value.size())
                             .arg(f->width));
  append(*f, value, ' ', false);
}

BuildResult RecordComposer::finish() {
  if (error_.isEmpty()) {
    putFixedFields();
    // Trailing constant or filler fields are written here. Any field still unfilled, or a length
    // that does not match, is reported as an internal error.
    if (error_.isEmpty() && next_ < end_)
      internalError(QStringLiteral("campo %1 non impostato").arg(QLatin1String(fields_[next_].name)));
    if (error_.isEmpty() && size_ != length_)
      internalError(QStringLiteral("%1 caratteri invece di %2").arg(size_).arg(length_));
  }
  if (!error_.isEmpty()) return BuildResult::failure(error_);
  // Refusals fail the record even though its bytes are complete. Their messages are joined one per
  // line, and the list goes with the result.
  if (!rifiuti_.isEmpty()) {
    QStringList messages;
    for (const Rifiuto& r : rifiuti_) messages << r.messaggio;
    BuildResult refused = BuildResult::failure(messages.join(u'\n'));
    refused.rifiuti = std::move(rifiuti_);
    return refused;
  }
  // Handed over, not shared: the builders upper-case it in place.
  return BuildResult::success(std::move(record_));
}

}  // namespace transmission
