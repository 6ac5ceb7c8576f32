#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace kolvex::ui {

// A picture of the artwork (resources/draw-artwork.sh) by name: "icon", "picture1", "picture2",
// for a screen of the given device pixel ratio. At a ratio of 1 it is the PNG as drawn (the
// icon's 16 colours included); above 1 it is rendered from the SVG at the screen's own pixels,
// with the same size in device-independent pixels, so it stays sharp at any scale.
QPixmap artwork(const QString& name, qreal devicePixelRatio);

// A drawing of the artwork that has only its SVG ("warning"), rendered at size device-independent
// pixels with every pixel of a screen of the given device pixel ratio; null when there is none.
QPixmap drawing(const QString& name, QSize size, qreal devicePixelRatio);

} // namespace kolvex::ui
