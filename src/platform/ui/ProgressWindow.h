#pragma once
// A small window with a caption, a bold label and a gauge from 0 to 100: no close button,
// centred on the screen, shown without waiting. Every change repaints it at once.

#include <QDialog>

#include "platform/Operator.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace platform {

class ProgressWindow : public QDialog, public Progress {
  Q_OBJECT
 public:
  ProgressWindow(const QString& caption, const QString& label, QWidget* parent = nullptr);
  void setLabel(const QString& label) override;
  void setPercent(int percent) override;
  void setCancellable(bool on) override;
  bool cancelled() const override { return cancelled_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override {}

 private:
  QLabel* label_;
  QProgressBar* gauge_;
  QPushButton* cancel_;
  bool cancelled_ = false;
};

}  // namespace platform
