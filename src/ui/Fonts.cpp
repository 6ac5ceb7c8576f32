/*
 * Makes a QFont from a weight and a size in points, fractions such as 8.25 included.
 */
#include "ui/Fonts.h"

namespace kolvex::ui {

QFont msSansSerif(qreal points, bool bold) {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

} // namespace kolvex::ui
