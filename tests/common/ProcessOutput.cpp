/*
 * Runs velaro-cli processes and collects their results in the order given. Every run is started
 * before any waiting so that they overlap. All of them are then awaited together with qWaitFor,
 * which keeps the event loop turning.
 */
#include "ProcessOutput.h"

#include <QProcess>
#include <QTest>
#include <memory>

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
  // A single run goes through runClis, so it gets the same deadline and the same kill.
  return runClis({{folder, args}}).front();
}

std::vector<CliRun> runClis(const std::vector<std::pair<QString, QStringList>>& runs) {
  std::vector<std::unique_ptr<QProcess>> processes;
  for (const auto& [folder, args] : runs) {
    auto p = std::make_unique<QProcess>();
    p->setProgram(QStringLiteral(VELARO_PROGRAM_DIR "/velaro-cli"));
    p->setArguments(QStringList{QStringLiteral("--cartella"), folder} + args);
    p->setWorkingDirectory(folder);
    processes.push_back(std::move(p));
  }
  for (auto& p : processes) p->start();
  // The runs still going at the deadline are killed below.
  [[maybe_unused]] const bool ended = QTest::qWaitFor(
      [&] {
        for (const auto& p : processes)
          if (p->state() != QProcess::NotRunning) return false;
        return true;
      },
      60000);
  std::vector<CliRun> results;
  for (auto& p : processes) {
    // A run still going is killed and left as a default CliRun: status -1 and no output.
    if (p->state() != QProcess::NotRunning) {
      p->kill();
      p->waitForFinished(5000);
      results.emplace_back();
      continue;
    }
    // A crash also gives -1, since exitCode is read only after a normal exit.
    results.push_back({p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1,
                       processText(p->readAllStandardOutput()), processText(p->readAllStandardError())});
  }
  return results;
}

}  // namespace testing
