#include "data/DPDbOnProgress.h"

TDlgDPDbOnProgress::TDlgDPDbOnProgress(platform::Operator& op)
    : window_(op.progress(QStringLiteral("Attendere prego ..."), QString())) {}

void TDlgDPDbOnProgress::onProgress(const QString& tableFile, int percent) {
  // The window is told only what changed: a terminal prints every call.
  const QString label = QStringLiteral(" Riparazione Tabella ") + tableFile + QStringLiteral("...");
  if (label != label_) window_->setLabel(label_ = label);
  if (percent != percent_) window_->setPercent(percent_ = percent);
}
