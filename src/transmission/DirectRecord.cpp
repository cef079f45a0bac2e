#include "transmission/DirectRecord.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"

namespace transmission {
namespace {

// a to z raised, as the builders raise detail records.
inline char upper(unsigned c) {
  return char(c - (c - 'a' < 26u ? 'a' - 'A' : 0));
}

// Decodes up to `limit` characters of `in` into the file's bytes at `out`, raised. The count of
// characters written, or -1 at a character the file cannot hold, a control character, a
// character outside the basic plane or bytes that are not UTF-8: the builders judge those.
// `rest` tells whether characters are left after the limit.
int encode(QByteArrayView in, char* out, int limit, bool* rest = nullptr) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const auto* end = p + in.size();
  int n = 0;
  while (p < end && n < limit) {
    const unsigned c = *p;
    if (c - 0x20u < 0x5Fu) {  // printable ASCII, nearly every byte
      out[n++] = upper(c);
      ++p;
      continue;
    }
    char32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      if (end - p < 2 || (p[1] & 0xC0) != 0x80) return -1;
      cp = char32_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return -1;
      cp = char32_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
      p += 3;
    } else {
      return -1;  // a control character, or four bytes or more
    }
    if (cp < 0xA0) return -1;  // C1 controls
    const int byte = platform::windows1252Byte(cp);
    if (byte < 0) return -1;
    out[n++] = char(byte);
  }
  if (rest) *rest = p < end;
  return n;
}

}  // namespace

ComuneDiretto comuneDiretto(QByteArrayView codice, QByteArrayView nome, QByteArrayView prov) {
  ComuneDiretto m;
  m.plain = true;
  auto put = [&m](QByteArrayView from, char* to, int room, unsigned char& size) {
    bool rest = false;
    const int n = encode(from, to, room, &rest);
    if (n < 0 || rest)
      m.plain = false;
    else
      size = static_cast<unsigned char>(n);
  };
  put(codice, m.codice, int(sizeof m.codice), m.codiceSize);
  put(nome, m.nome, int(sizeof m.nome), m.nomeSize);
  put(prov, m.prov, int(sizeof m.prov), m.provSize);
  return m;
}

DirectComposer::DirectComposer(const QList<FieldSpec>& fields, QByteArray& out)
    : fields_(fields), out_(out), start_(out.size()) {
  length_ = fields.isEmpty() ? 0 : fields.last().start + fields.last().width - 1;
  out_.resize(start_ + length_);
}

void DirectComposer::putFixedFields() {
  while (next_ < fields_.size() &&
         (fields_[next_].encoding == Encoding::K || fields_[next_].encoding == Encoding::F)) {
    const FieldSpec& f = fields_[next_++];
    char* out = place(f);
    if (!out) return;
    if (f.encoding == Encoding::F)
      std::fill_n(out, f.width, ' ');
    else if (std::strlen(f.constant) == size_t(f.width))
      std::transform(f.constant, f.constant + f.width, out, [](char c) { return upper(uchar(c)); });
    else
      ok_ = false;
  }
}

const FieldSpec* DirectComposer::take(const char* name) {
  if (!ok_) return nullptr;
  putFixedFields();
  if (!ok_ || next_ >= fields_.size() ||
      (fields_[next_].name != name && std::strcmp(fields_[next_].name, name) != 0)) {
    ok_ = false;
    return nullptr;
  }
  return &fields_[next_++];
}

char* DirectComposer::place(const FieldSpec& f) {
  if (!ok_ || f.start - 1 != at_ || at_ + f.width > length_) {
    ok_ = false;
    return nullptr;
  }
  char* out = out_.data() + start_ + at_;
  at_ += f.width;
  return out;
}

void DirectComposer::text(const char* name, QByteArrayView utf8) {
  const FieldSpec* f = take(name);
  if (!f) return;
  char* out = place(*f);
  if (!out) return;
  if (f->encoding == Encoding::AN) {
    const int n = encode(utf8, out, f->width);
    if (n < 0) return giveUp();
    std::fill_n(out + n, f->width - n, ' ');
  } else if (f->encoding == Encoding::TZ) {
    char digits[64];
    bool rest = false;
    const int n = f->width <= int(sizeof digits) ? encode(utf8, digits, f->width, &rest) : -1;
    if (n < 0 || rest) return giveUp();
    std::copy_n(digits, n, std::fill_n(out, f->width - n, '0'));
  } else {
    giveUp();
  }
}

void DirectComposer::encoded(const char* name, QByteArrayView cp1252) {
  const FieldSpec* f = take(name);
  if (!f || f->encoding != Encoding::AN) return giveUp();
  char* out = place(*f);
  if (!out) return;
  // Byte by byte: the texts are short, shorter than a call to copy them.
  const qsizetype n = std::min<qsizetype>(cp1252.size(), f->width);
  const char* in = cp1252.data();
  for (qsizetype i = 0; i < n; ++i) out[i] = upper(uchar(in[i]));
  std::fill_n(out + n, f->width - n, ' ');
}

void DirectComposer::number(const char* name, qint64 value) {
  const FieldSpec* f = take(name);
  if (!f || (f->encoding != Encoding::NZ && f->encoding != Encoding::NB) || value < 0) return giveUp();
  char digits[24];
  int n = 0;
  if (f->encoding == Encoding::NZ || value != 0)
    for (quint64 v = quint64(value); n == 0 || v > 0; v /= 10) digits[23 - n++] = char('0' + v % 10);
  if (n > f->width) return giveUp();
  char* out = place(*f);
  if (!out) return;
  std::copy_n(digits + 24 - n, n, std::fill_n(out, f->width - n, f->encoding == Encoding::NZ ? '0' : ' '));
}

void DirectComposer::date(const char* name, int y, int m, int d) {
  const FieldSpec* f = take(name);
  if (!f || (f->encoding != Encoding::DZ && f->encoding != Encoding::DB) || (y != 0 && f->width < 8))
    return giveUp();
  char* out = place(*f);
  if (!out) return;
  if (y == 0) {
    std::fill_n(out, f->width, f->encoding == Encoding::DZ ? '0' : ' ');
    return;
  }
  const char text[8] = {char('0' + d / 10),      char('0' + d % 10),   char('0' + m / 10),
                        char('0' + m % 10),      char('0' + y / 1000), char('0' + y / 100 % 10),
                        char('0' + y / 10 % 10), char('0' + y % 10)};
  std::fill_n(std::copy_n(text, 8, out), f->width - 8, ' ');
}

void DirectComposer::blank(const char* name) {
  if (const FieldSpec* f = take(name))
    if (char* out = place(*f)) std::fill_n(out, f->width, ' ');
}

void DirectComposer::exact(const char* name, const char* ascii) {
  const FieldSpec* f = take(name);
  if (!f || std::strlen(ascii) != size_t(f->width)) return giveUp();
  if (char* out = place(*f))
    std::transform(ascii, ascii + f->width, out, [](char c) { return upper(uchar(c)); });
}

bool DirectComposer::finish() {
  putFixedFields();
  if (ok_ && (next_ != fields_.size() || at_ != length_)) ok_ = false;
  if (!ok_) out_.resize(start_);
  return ok_;
}

}  // namespace transmission
