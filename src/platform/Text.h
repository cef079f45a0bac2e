#pragma once
// Text as the files for the outside world hold it: single-byte Windows-1252, upper-cased
// only in the letters a-z (QString::toUpper would also change accented letters, which the
// tax registry's files keep as typed).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace platform {

// The text with a-z turned into A-Z; every other character unchanged.
QString upperAscii(QString text);
// The same for single-byte text: bytes a-z turned into A-Z.
QByteArray upperAscii(QByteArray bytes);

// True when the code point has a byte in Windows-1252.
bool isWindows1252(char32_t codePoint);
// The byte of the code point in Windows-1252, or -1 when it has none.
int windows1252Byte(char32_t codePoint);

// Index of the first character that Windows-1252 cannot hold, or -1. A surrogate pair is
// one character, reported at the index of its first half.
qsizetype findNonWindows1252(QStringView text);

// The text in Windows-1252. When a character has no byte there, returns an empty array and
// puts that character (both halves of a surrogate pair) into *badChar; never writes '?'.
QByteArray toWindows1252(const QString& text, QString* badChar = nullptr);

// The same, appended to `out` (whose buffer is reused from record to record by the file
// writer). On a character without a byte, `out` is left as it was and false is returned.
bool appendWindows1252(QByteArray& out, QStringView text, QString* badChar = nullptr);

// Bytes of a Windows-1252 file as text; every byte has a character.
QString fromWindows1252(QByteArrayView bytes);

}  // namespace platform
