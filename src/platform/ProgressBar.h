#pragma once
// A window's progress bar as a long operation drives it: a maximum, then positions. Either
// function may be left empty (no bar). platform::ui::progressBarOf drives a QProgressBar.

#include <functional>

namespace platform {

struct ProgressBar {
  std::function<void(int maximum)> start;
  std::function<void(int position)> step;

  void begin(int maximum) const {
    if (start) start(maximum);
  }
  void set(int position) const {
    if (step) step(position);
  }
};

}  // namespace platform
