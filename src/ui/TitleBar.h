#pragma once

#include <QString>

namespace kolvex::ui {

// About how wide a window must be for a window manager's frame to show its title whole: the
// title in a bold title font, beside the frame's icon and its three buttons, each about a line
// of that font wide, and their margins. Frames cut a longer title in the middle ("Norvan...").
int titleBarWidth(const QString& title);

} // namespace kolvex::ui
