/*
 * Encodes the archive's UTF-8 into the file's single-byte code page, raised, for the direct
 * composing; comuneDiretto does this once for each municipality's three texts and clears `plain`
 * when any of them fails or overflows its slot.
 */
#include "transmission/DirectRecord.h"

#include <algorithm>
#include <cstring>

#include "platform/Text.h"

namespace transmission {
namespace direct {

int encodeFrom(const unsigned char* p, const unsigned char* end, char* out, int n, int limit, bool* rest) {
  while (p < end && n < limit) {
    const unsigned c = *p;
    // Unsigned wrap-around makes this one test for 0x20 to 0x7E: bytes below 0x20 become large and
    // fail it.
    if (c - 0x20u < 0x5Fu) {
      out[n++] = upper(c);
      ++p;
      continue;
    }
    char32_t cp = 0;
    // Leads 0xC0 and 0xC1 would only start overlong forms, so two-byte leads begin at 0xC2.
    if (c >= 0xC2 && c <= 0xDF) {
      if (end - p < 2 || (p[1] & 0xC0) != 0x80) return -1;
      cp = char32_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return -1;
      cp = char32_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      // Overlong three-byte forms and UTF-16 surrogates are refused.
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

}  // namespace direct

ComuneDiretto comuneDiretto(QByteArrayView codice, QByteArrayView nome, QByteArrayView prov) {
  ComuneDiretto m;
  m.plain = true;
  auto put = [&m](QByteArrayView from, char* to, int room, unsigned char& size) {
    bool rest = false;
    const int n = direct::encode(from, to, room, &rest);
    // On failure the size stays 0.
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

}  // namespace transmission
