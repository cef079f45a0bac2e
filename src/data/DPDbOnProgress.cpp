#include "data/DPDbOnProgress.h"

TDlgDPDbOnProgress::TDlgDPDbOnProgress(platform::Operator& op)
    : window_(op.progress(QStringLiteral("Attendere prego ..."), QString())) {}

void TDlgDPDbOnProgress::onProgress(const QString& tableFile, int percent) {
  window_->setLabel(QStringLiteral(" Riparazione Tabella ") + tableFile + QStringLiteral("..."));
  window_->setPercent(percent);
}
