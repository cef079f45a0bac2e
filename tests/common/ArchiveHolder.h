#pragma once
// Another process that holds the archive of a test folder (tests/helpers/ArchiveHolder.cpp)
// until the object ends, or until the test kills it.

#include <QProcess>
#include <QTest>

#include "TestFolder.h"

namespace testing {

struct ArchiveHolder {
  QProcess p;
  explicit ArchiveHolder(const TestFolder& folder) {
    p.setProgram(QStringLiteral(VELARO_HOLDER_PROGRAM));
    p.setArguments({folder.dataPath()});
    p.start();
  }
  // Waits until the other process holds the archive; false when it could not take it.
  bool holding() {
    return p.waitForStarted(20000) &&
           QTest::qWaitFor([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; }, 20000) &&
           p.readLine().trimmed() == "preso";
  }
  ~ArchiveHolder() {
    if (p.state() == QProcess::NotRunning) return;
    p.closeWriteChannel();
    if (!p.waitForFinished(20000)) p.kill();
    p.waitForFinished(20000);
  }
  ArchiveHolder(const ArchiveHolder&) = delete;
  ArchiveHolder& operator=(const ArchiveHolder&) = delete;
};

}  // namespace testing
