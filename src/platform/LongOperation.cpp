/*
 * Counts nested long operations in a file-wide depth, so that only the outermost scope calls the
 * installed window lock and keeps the unlock it returns. step limits showing to once per 50 ms,
 * and show drives the bar, the window's percent and pending events.
 */
#include "platform/LongOperation.h"

namespace platform {

namespace {
int depth = 0;
constexpr qint64 kShowEveryMs = 50;
LongOperation::WindowLock& windowLock() {
  static LongOperation::WindowLock lock;
  return lock;
}
}  // namespace

void LongOperation::setWindowLock(WindowLock lock) {
  windowLock() = std::move(lock);
}

LongOperation::LongOperation(Operator& op) : op_(op), busy_(op) {
  // Post-increment: only the scope that finds depth 0 is outermost.
  outermost_ = depth++ == 0;
  if (outermost_ && windowLock()) unlock_ = windowLock()();
}

LongOperation::~LongOperation() {
  // The progress window closes before the depth drops and the windows unlock.
  window_.reset();
  --depth;
  if (unlock_) unlock_();
}

bool LongOperation::running() {
  return depth > 0;
}

void LongOperation::showProgress(const QString& caption, const QString& label, bool cancellable) {
  window_ = op_.progress(caption, label);
  window_->setCancellable(cancellable);
}

void LongOperation::setMaximum(int maximum) {
  maximum_ = maximum;
  bar_.begin(maximum);
  shown_.start();
  if (window_) window_->setPercent(0);
}

void LongOperation::show(int position) {
  bar_.set(position);
  // Widened so that position times 100 cannot overflow int; position 30 of 120 gives 25.
  if (window_ && maximum_ > 0) window_->setPercent(int(qint64(position) * 100 / maximum_));
  op_.processEvents();
  shown_.start();
}

bool LongOperation::step(int position) {
  // The timer is invalid before setMaximum, so the first step shows; reaching the maximum always
  // shows.
  if (!shown_.isValid() || shown_.elapsed() >= kShowEveryMs || position >= maximum_) show(position);
  return !cancelled();
}

bool LongOperation::cancelled() const {
  return window_ && window_->cancelled();
}

}  // namespace platform
