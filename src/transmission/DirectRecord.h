#pragma once
// Detail records composed straight from the bytes of the archive's row, without a text or a
// value of the record's types on the way: the writer and the check before sending compose
// every request this way. Only the rows with nothing unusual take this road: any value the
// builders would refuse or treat apart (a character the file cannot hold, a number too wide
// or negative, a date that does not exist, a holder or municipality not found, a value
// the record's types cannot hold) makes the composing give up, and the request is read
// and built by the builders of LongLayout.h and ShortLayout.h, which say why. Both roads
// give the same bytes for the same row.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <algorithm>
#include <cstring>

#include "transmission/Layout.h"
#include "transmission/RecordLayout.h"

namespace transmission {

// A municipality's texts in the bytes the file holds, raised (a to z), kept in place so that
// a request reaches them in one read; `plain` when each of them fits here and holds only
// printable characters of the file's code page, else the composing gives up on it.
struct alignas(64) ComuneDiretto {
  bool plain = false;
  unsigned char nomeSize = 0;
  unsigned char codiceSize = 0;
  unsigned char provSize = 0;
  char prov[4];
  char codice[8];
  char nome[48];

  QByteArrayView nomeBytes() const { return {nome, nomeSize}; }
  QByteArrayView codiceBytes() const { return {codice, codiceSize}; }
  QByteArrayView provBytes() const { return {prov, provSize}; }
};

// The same texts from the archive's UTF-8.
ComuneDiretto comuneDiretto(QByteArrayView codice, QByteArrayView nome, QByteArrayView prov);

namespace direct {

// a to z raised, as the builders raise detail records.
inline char upper(unsigned c) {
  return char(c - (c - 'a' < 26u ? 'a' - 'A' : 0));
}

// Decodes up to `limit` characters of UTF-8 `in` into the file's bytes at `out`, raised. The
// count of characters written, or -1 at a character the file cannot hold, a control
// character, a character outside the basic plane or bytes that are not UTF-8: the builders
// judge those. `rest` tells whether characters are left after the limit.
int encodeFrom(const unsigned char* p, const unsigned char* end, char* out, int n, int limit, bool* rest);

inline int encode(QByteArrayView in, char* out, int limit, bool* rest = nullptr) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const auto* end = p + in.size();
  int n = 0;
  // Printable ASCII, nearly every byte, here; the rest where it starts.
  for (; p < end && n < limit; ++p, ++n) {
    if (*p - 0x20u >= 0x5Fu) return encodeFrom(p, end, out, n, limit, rest);
    out[n] = upper(*p);
  }
  if (rest) *rest = p < end;
  return n;
}

}  // namespace direct

// Composes one record from a field table at the end of `out`, the fields handed over in table
// order by name as RecordComposer takes them, constants and fillers put in by themselves.
// Gives up (finish() false, `out` as it was) at anything RecordComposer would refuse or
// report. Defined here, so that the composing of a record is one function where it is used:
// a file of a million records passes here for every field.
class DirectComposer {
 public:
  DirectComposer(const QList<FieldSpec>& fields, QByteArray& out)
      : fields_(fields.constData()), count_(fields.size()), out_(out), start_(out.size()) {
    length_ = count_ == 0 ? 0 : fields_[count_ - 1].start + fields_[count_ - 1].width - 1;
    out_.resize(start_ + length_);
    data_ = out_.data() + start_;
  }
  DirectComposer(const DirectComposer&) = delete;
  DirectComposer& operator=(const DirectComposer&) = delete;

  // AN or TZ field, from UTF-8.
  void text(const char* name, QByteArrayView utf8) {
    const FieldSpec* f = take(name);
    if (!f) return;
    char* out = data_ + f->start - 1;
    if (f->encoding == Encoding::AN) {
      const int n = direct::encode(utf8, out, f->width);
      if (n < 0) return giveUp();
      std::fill_n(out + n, f->width - n, ' ');
    } else if (f->encoding == Encoding::TZ) {
      char digits[64];
      bool rest = false;
      const int n = f->width <= int(sizeof digits) ? direct::encode(utf8, digits, f->width, &rest) : -1;
      if (n < 0 || rest) return giveUp();
      std::copy_n(digits, n, std::fill_n(out, f->width - n, '0'));
    } else {
      giveUp();
    }
  }

  // AN field, already in the file's bytes, raised.
  void encoded(const char* name, QByteArrayView cp1252) {
    const FieldSpec* f = take(name);
    if (!f) return;
    if (f->encoding != Encoding::AN) return giveUp();
    char* out = data_ + f->start - 1;
    // Byte by byte: the texts are short, shorter than a call to copy them.
    const qsizetype n = std::min<qsizetype>(cp1252.size(), f->width);
    const char* in = cp1252.data();
    for (qsizetype i = 0; i < n; ++i) out[i] = in[i];
    std::fill_n(out + n, f->width - n, ' ');
  }

  // NZ or NB field.
  void number(const char* name, qint64 value) {
    const FieldSpec* f = take(name);
    if (!f) return;
    if ((f->encoding != Encoding::NZ && f->encoding != Encoding::NB) || value < 0) return giveUp();
    char* out = data_ + f->start - 1;
    char* p = out + f->width;
    if (f->encoding == Encoding::NZ || value != 0)
      for (quint64 v = quint64(value); p == out + f->width || v > 0; v /= 10) {
        if (p == out) return giveUp();  // wider than the field
        *--p = char('0' + v % 10);
      }
    std::fill(out, p, f->encoding == Encoding::NZ ? '0' : ' ');
  }

  // DZ or DB field; year 0: not set.
  void date(const char* name, int y, int m, int d) {
    const FieldSpec* f = take(name);
    if (!f) return;
    if ((f->encoding != Encoding::DZ && f->encoding != Encoding::DB) || (y != 0 && f->width < 8))
      return giveUp();
    char* out = data_ + f->start - 1;
    if (y == 0) {
      std::fill_n(out, f->width, f->encoding == Encoding::DZ ? '0' : ' ');
      return;
    }
    out[0] = char('0' + d / 10);
    out[1] = char('0' + d % 10);
    out[2] = char('0' + m / 10);
    out[3] = char('0' + m % 10);
    out[4] = char('0' + y / 1000);
    out[5] = char('0' + y / 100 % 10);
    out[6] = char('0' + y / 10 % 10);
    out[7] = char('0' + y % 10);
    std::fill_n(out + 8, f->width - 8, ' ');
  }

  void blank(const char* name) {
    if (const FieldSpec* f = take(name)) std::fill_n(data_ + f->start - 1, f->width, ' ');
  }

  // Exactly the field's width of ASCII.
  void exact(const char* name, const char* ascii) {
    const FieldSpec* f = take(name);
    if (!f) return;
    if (std::strlen(ascii) != size_t(f->width)) return giveUp();
    std::transform(ascii, ascii + f->width, data_ + f->start - 1,
                   [](char c) { return direct::upper(uchar(c)); });
  }

  void giveUp() { ok_ = false; }
  bool ok() const { return ok_; }

  // Whether the record was composed; when not, `out` is as it was. Every byte is raised (a to
  // z) as it goes in, as the builders raise detail records.
  bool finish() {
    if (ok_) putFixedFields();
    if (ok_ && (next_ != count_ || at_ != length_)) ok_ = false;
    if (!ok_) out_.resize(start_);
    return ok_;
  }

 private:
  // The constants and fillers due before the next field.
  void putFixedFields() {
    while (next_ < count_ &&
           (fields_[next_].encoding == Encoding::K || fields_[next_].encoding == Encoding::F)) {
      const FieldSpec& f = fields_[next_++];
      if (!advance(f)) return;
      char* out = data_ + f.start - 1;
      if (f.encoding == Encoding::F)
        std::fill_n(out, f.width, ' ');
      else if (std::strlen(f.constant) == size_t(f.width))
        std::transform(f.constant, f.constant + f.width, out, [](char c) { return direct::upper(uchar(c)); });
      else
        ok_ = false;
    }
  }
  // The next field, which must be `name`: the builders pass the literals of the tables'
  // names, usually the very same pointers.
  const FieldSpec* take(const char* name) {
    if (!ok_) return nullptr;
    putFixedFields();
    if (!ok_ || next_ >= count_ ||
        (fields_[next_].name != name && std::strcmp(fields_[next_].name, name) != 0)) {
      ok_ = false;
      return nullptr;
    }
    const FieldSpec& f = fields_[next_++];
    return advance(f) ? &f : nullptr;
  }
  // Whether `f` lies where the record has got to.
  bool advance(const FieldSpec& f) {
    if (f.start - 1 != at_ || at_ + f.width > length_) ok_ = false;
    at_ += f.width;
    return ok_;
  }

  const FieldSpec* fields_;
  qsizetype count_;
  QByteArray& out_;
  qsizetype start_;
  qsizetype length_ = 0;
  char* data_ = nullptr;  // the record's first byte in out_
  qsizetype next_ = 0;
  qsizetype at_ = 0;  // bytes composed
  bool ok_ = true;
};

}  // namespace transmission
