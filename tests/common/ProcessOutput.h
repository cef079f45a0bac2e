#pragma once
// What a program of the project printed, as text: UTF-8, with its lines ended by a line feed.
// A Windows console program ends them with CR LF, as the system's text output does.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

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

// What one run of velaro-cli left: its exit status (-1 when it crashed or did not end within
// the deadline), and its standard output and error as text.
struct CliRun {
  int status = -1;
  QString out;
  QString err;
  // The printed lines, without the empty ones.
  QStringList lines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Runs velaro-cli on the archive of `folder` (--cartella) with these arguments, from that
// folder, and waits for its end with the event loop turning, so that a server of the test
// answers meanwhile. A run still going after a minute is killed.
CliRun runCli(const QString& folder, const QStringList& args);
// The same for several runs started together (folder, arguments), each with its result in
// the same order; the runs still going after a minute are killed.
std::vector<CliRun> runClis(const std::vector<std::pair<QString, QStringList>>& runs);

}  // namespace testing
