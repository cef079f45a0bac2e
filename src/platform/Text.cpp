#include "platform/Text.h"

#include <array>

namespace platform {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five bytes the code page leaves
// undefined map to the C1 controls of the same value, as the system converter does.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t tableCharFor(uchar byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t(byte);
}

}  // namespace

QString upperAscii(QString text) {
  // Without a branch, so that the compiler vectorises it: every detail record passes here.
  char16_t* p = reinterpret_cast<char16_t*>(text.data());
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) p[i] = char16_t(p[i] - (char16_t(p[i] - u'a') < 26 ? u'a' - u'A' : 0));
  return text;
}

QByteArray upperAscii(QByteArray bytes) {
  char* p = bytes.data();
  const qsizetype size = bytes.size();
  for (qsizetype i = 0; i < size; ++i) p[i] = char(p[i] - (uchar(p[i] - 'a') < 26 ? 'a' - 'A' : 0));
  return bytes;
}

int windows1252Byte(char32_t codePoint) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return int(codePoint);
  if (codePoint > 0xFFFF) return -1;
  for (int k = 0; k < int(kHighControls.size()); ++k)
    if (kHighControls[size_t(k)] == codePoint) return 0x80 + k;
  return -1;
}

bool isWindows1252(char32_t codePoint) {
  return windows1252Byte(codePoint) >= 0;
}

qsizetype findNonWindows1252(QStringView text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text[i].unicode();
    if (u < 0x80) continue;
    if (!isWindows1252(u)) return i;  // a surrogate half is never in the code page
  }
  return -1;
}

bool appendWindows1252(QByteArray& out, QStringView text, QString* badChar) {
  // One pass over the text, with no converter: the transmission file writes every record
  // through here, and Latin-1 covers all but 27 characters of the code page.
  const qsizetype from = out.size();
  out.resize(from + text.size());
  char* bytes = out.data() + from;
  const char16_t* in16 = text.utf16();
  // Most texts are plain Latin-1 outside 0x80-0x9F: check and copy them in two simple
  // loops the compiler vectorises.
  unsigned special = 0;
  for (qsizetype i = 0; i < text.size(); ++i)
    special |= unsigned(in16[i] > 0xFF) | unsigned(char16_t(in16[i] - 0x80) < 0x20);
  if (!special) {
    for (qsizetype i = 0; i < text.size(); ++i) bytes[i] = char(in16[i]);
    if (badChar) badChar->clear();
    return true;
  }
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = in16[i];
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      bytes[i] = char(u);
      continue;
    }
    int k = 0;
    while (k < 32 && kHighControls[k] != u) ++k;
    if (k == 32) {
      if (badChar) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        *badChar = text.mid(i, pair ? 2 : 1).toString();
      }
      out.truncate(from);
      return false;
    }
    bytes[i] = char(0x80 + k);
  }
  if (badChar) badChar->clear();
  return true;
}

QByteArray toWindows1252(const QString& text, QString* badChar) {
  QByteArray bytes;
  if (!appendWindows1252(bytes, text, badChar)) return {};
  return bytes;
}

QString fromWindows1252(QByteArrayView bytes) {
  // The table gives what the system converter gives, without making a converter for every
  // call: the import decodes each field of each line through here.
  QString text(bytes.size(), Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(text.data());
  for (qsizetype i = 0; i < bytes.size(); ++i) out[i] = tableCharFor(uchar(bytes[i]));
  return text;
}

}  // namespace platform
