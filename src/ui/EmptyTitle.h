#pragma once

class QWidget;

namespace kolvex::ui {

// Qt gives a window whose title is empty the program's name as its title instead. On X11 this
// creates the window's native window and empties its name properties, so the title bar stays
// empty; call it before the window is shown, after its title is set.
void keepTitleEmpty(QWidget& window);

} // namespace kolvex::ui
