#include "ProcessOutput.h"

#include <QProcess>
#include <QTest>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace testing {

bool underWine() {
#ifdef Q_OS_WIN
  // Wine's ntdll has a function of its own that Windows' lacks.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

CliRun runCli(const QString& folder, const QStringList& args) {
  QProcess p;
  p.setProgram(QStringLiteral(VELARO_PROGRAM_DIR "/velaro-cli"));
  p.setArguments(QStringList{QStringLiteral("--cartella"), folder} + args);
  p.setWorkingDirectory(folder);
  p.start();
  if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000)) {
    p.kill();
    p.waitForFinished(5000);
    return {};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, processText(p.readAllStandardOutput()),
          processText(p.readAllStandardError())};
}

}  // namespace testing
