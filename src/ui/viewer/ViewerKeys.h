#pragma once

#include "viewer/Caret.h"

#include <optional>

class QAbstractScrollArea;
class QKeyEvent;

namespace kolvex::ui {

// The keys that take a view to the start or the end of what it shows, as in a browser: Home to
// the first line, End to the last, each at the left edge. With Ctrl or Shift the keys are left
// to the view, which moves its caret too.
void addStartAndEndKeys(QAbstractScrollArea& view);

// The caret's move for Shift with a movement key (with Ctrl too: Home and End go to the text's
// start and end), which moves the cursor and keeps the anchor; nothing for another key.
std::optional<CaretMove> shiftedCaretMove(const QKeyEvent& event);

} // namespace kolvex::ui
