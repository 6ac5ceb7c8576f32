#pragma once

class QAbstractScrollArea;

namespace kolvex::ui {

// The keys that take a view to the start or the end of what it shows, as in a browser: Home to
// the first line, End to the last, each at the left edge. With Ctrl or Shift the keys are left
// to the view, which moves its caret too.
void addStartAndEndKeys(QAbstractScrollArea& view);

} // namespace kolvex::ui
