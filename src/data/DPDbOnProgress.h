#pragma once
// The window shown while a damaged table is repaired at start: caption
// "Attendere prego ...", a bold label naming the table and a gauge of the percentage.

#include <QString>
#include <memory>

#include "platform/Operator.h"

class TDlgDPDbOnProgress {
 public:
  explicit TDlgDPDbOnProgress(platform::Operator& op);
  // One progress report of the repair.
  void onProgress(const QString& tableFile, int percent);

 private:
  std::unique_ptr<platform::Progress> window_;
  QString label_;
  int percent_ = -1;
};
