// A second process for the tests of the archive's lock: takes the lock of the folder given
// and holds it until its standard input ends (or it is killed). Prints "preso" once it
// holds the lock, or the text of the refusal and ends with 3.

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "platform/ArchiveLock.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 2) return 2;
  platform::ArchiveLock lock(args[1]);
  QTextStream out(stdout);
  if (!lock.tryLock()) {
    out << platform::ArchiveLock::inUseText(lock.holder()) << Qt::endl;
    return 3;
  }
  out << "preso" << Qt::endl;
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
  }
  return 0;
}
