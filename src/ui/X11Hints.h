#pragma once

#include <functional>

class QObject;
class QWidget;

namespace kolvex::ui {

// What Qt's window flags cannot say to an X11 window manager, written as window properties. Each
// creates the window's native window; call it before the window is first shown. Elsewhere than
// on X11 they do nothing.

// Qt gives a window whose title is empty the program's name as its title instead: this empties
// the window's name properties, so that the title bar stays empty. Call it after the title is set.
void keepTitleEmpty(QWidget& window);

// Asks for no task bar entry (_NET_WM_STATE_SKIP_TASKBAR). Qt's flags would ask for it only by
// making the window a tool window, which window managers keep above the others and draw smaller.
void skipTaskBar(QWidget& window);

// And what the window manager tells back, which Qt keeps to itself; likewise nothing elsewhere.

// Calls changed whenever the window manager sets the extents of the window's frame
// (_NET_FRAME_EXTENTS), once Qt has taken them: a frame can arrive with no event for the window,
// when the window manager keeps the client area where it was. As long as owner lives.
void onFrameExtents(QObject& owner, const QWidget& window, std::function<void()> changed);

} // namespace kolvex::ui
