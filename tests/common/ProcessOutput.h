#pragma once
// What a program of the project printed, as text: UTF-8, with its lines ended by a line feed.
// A Windows console program ends them with CR LF, as the system's text output does.

#include <QByteArray>
#include <QString>

namespace testing {

// Whether the tests run as Windows programs under Wine, on Linux, rather than on Windows.
bool underWine();

inline QString processText(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
#ifdef Q_OS_WIN
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
  return text;
}

}  // namespace testing
