#pragma once
// The program's one colour scheme: a dark office look for every window, dialog, toolbar
// and page, set once at start.

class QApplication;

namespace platform {

void applyOfficeTheme(QApplication& app);

}  // namespace platform
