#pragma once
// Windows that fit the screen whatever its size and scaling: a window is never shown larger
// than the screen's available area (the taskbar left out) nor partly outside it, and the
// content that may be taller than the screen sits in a scroll area.

class QScrollArea;
class QWidget;

namespace platform::ui {

// Shrinks the window to the screen's available area, frame included, and moves it inside.
void fitToScreen(QWidget* window);

// Installed once by the program: every window is fitted when it is shown.
void installScreenFit();

// `content` inside a frameless scroll area that follows its size while there is room;
// `content` keeps its object name and its children.
QScrollArea* scrollable(QWidget* content, QWidget* parent);

}  // namespace platform::ui
