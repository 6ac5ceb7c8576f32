#pragma once

class QWidget;

namespace kolvex::ui {

// Where a window's edge goes so that it stands in the middle of the screen: half the difference
// of the extents, rounded toward zero (negative when the window is larger than the screen).
int centredEdge(int screenExtent, int windowExtent);

// Places the window, frame included, in the middle of its screen.
void centre(QWidget& window);

// Centres the window now and again whenever its outer frame takes another size. Before the window
// manager has framed a window its frame is its client area; the frame's real size is known only
// once the window is shown and framed, and centring by the client area would leave the window
// low by its title bar.
void centreByFrame(QWidget& window);

} // namespace kolvex::ui
