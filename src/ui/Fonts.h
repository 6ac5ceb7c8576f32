#pragma once

#include <QFont>

namespace kolvex::ui {

// The windows' one font family, asked for by name; where it is missing the system puts a sans
// serif font with Cyrillic letters in its place.
QFont msSansSerif(qreal points, bool bold = false);

} // namespace kolvex::ui
