#pragma once

class QAbstractScrollArea;

namespace kolvex::ui {

// The keys that take a view to the start or the end of what it shows, as in a browser: Home and
// Ctrl+Home to the first line, End and Ctrl+End to the last, each at the left edge. With Shift
// the keys are left to the view.
void addStartAndEndKeys(QAbstractScrollArea& view);

} // namespace kolvex::ui
