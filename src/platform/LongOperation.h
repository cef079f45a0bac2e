#pragma once
// The scope of a long operation (writing a file, a check over the registry, a copy, a
// repair, an import, a backup). For its life:
// - the busy cursor is shown;
// - every command of the program is disabled and the operator's clicks and keys reach no
//   window, except the progress window's Cancel button ("Annulla") where the operation has
//   one: nothing else can be started, nor the current row of a list moved, while it runs;
// - progress reaches the window's bar or the progress window at most every ~50 ms, and
//   the windows repaint then;
// - everything is restored when the scope ends, also by an exception.
// Scopes nest: an inner one (the check run by the writer) only adds its progress.
// Locking the windows is the windows' layer's (platform/ui/WindowLock.h), which the program
// installs at start; without it (velaro-cli, the benchmarks) only the cursor and progress
// apply.

#include <QElapsedTimer>
#include <functional>
#include <memory>

#include "platform/Operator.h"
#include "platform/ProgressBar.h"

namespace platform {

class LongOperation {
 public:
  explicit LongOperation(Operator& op);
  ~LongOperation();
  LongOperation(const LongOperation&) = delete;
  LongOperation& operator=(const LongOperation&) = delete;

  // A progress window of the Operator, with a Cancel button when `cancellable`.
  void showProgress(const QString& caption, const QString& label, bool cancellable = false);
  // A bar of the owning window, driven instead of (or as well as) the progress window.
  void setBar(const ProgressBar& bar) { bar_ = bar; }
  void setMaximum(int maximum);
  // Progress at step `position` of the maximum; shown when ~50 ms have passed since the
  // last showing (and always at the end). False once the operator has cancelled.
  bool step(int position);
  bool cancelled() const;
  // Gives the cursor back before a message box is shown in the middle of the operation.
  void releaseCursor() { busy_.release(); }

  // Whether a long operation is running in the program.
  static bool running();

  // Called when the outermost scope begins; what it returns is called when that scope ends.
  using WindowLock = std::function<std::function<void()>()>;
  static void setWindowLock(WindowLock lock);

 private:
  void show(int position);
  Operator& op_;
  BusyCursor busy_;
  std::unique_ptr<Progress> window_;
  ProgressBar bar_;
  int maximum_ = 0;
  QElapsedTimer shown_;
  bool outermost_ = false;
  std::function<void()> unlock_;
};

}  // namespace platform
