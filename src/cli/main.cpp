#include <QCoreApplication>

#include "cli/Cli.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
  // The program writes UTF-8: the console shows "è" as such, not in its OEM code page.
  SetConsoleOutputCP(CP_UTF8);
#endif
  QCoreApplication app(argc, argv);
  return cli::run(app.arguments().mid(1), QCoreApplication::applicationDirPath());
}
