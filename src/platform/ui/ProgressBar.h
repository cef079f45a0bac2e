#pragma once
// A window's QProgressBar as a long operation drives it.

#include "platform/ProgressBar.h"

class QProgressBar;

namespace platform::ui {

// Drives `bar` (range from the maximum, then positions); nothing once the bar is gone.
ProgressBar progressBarOf(QProgressBar* bar);

}  // namespace platform::ui
