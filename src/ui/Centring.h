#pragma once

class QWidget;

namespace kolvex::ui {

// Where a window's edge goes so that it stands in the middle of the screen: half the difference
// of the extents, rounded toward zero (negative when the window is larger than the screen).
int centredEdge(int screenExtent, int windowExtent);

// Places the window, frame included, in the middle of its screen.
void centre(QWidget& window);

} // namespace kolvex::ui
