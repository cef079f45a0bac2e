#pragma once
// While a long operation runs, the windows that were open when it began take no clicks or
// keys and their commands are disabled, so nothing else can be started nor the current row
// of a list moved. Windows the operation opens itself (a message box, the progress window
// with its Cancel) and the warning popup (a tool window) stay usable, or it could never go
// on. Installed once by the program (and the tests) into platform::LongOperation.

namespace platform::ui {

void installWindowLock();

}  // namespace platform::ui
