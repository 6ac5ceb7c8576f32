/*
 * Loads pictures from the program's Qt resources: the PNG gives the size, and on a scaled screen
 * the SVG is drawn again with more pixels.
 */
#include "ui/Artwork.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace kolvex::ui {

QPixmap artwork(const QString& name, qreal devicePixelRatio) {
    QPixmap drawn(QStringLiteral(":/kolvex/") + name + QStringLiteral(".png"));
    if (devicePixelRatio <= 1.0 || drawn.isNull()) {
        return drawn;
    }
    const QPixmap rendered = drawing(name, drawn.size(), devicePixelRatio);
    return rendered.isNull() ? drawn : rendered;
}

QPixmap drawing(const QString& name, QSize size, qreal devicePixelRatio) {
    QSvgRenderer svg(QStringLiteral(":/kolvex/") + name + QStringLiteral(".svg"));
    if (!svg.isValid()) {
        return {};
    }
    // Rounded to the nearest pixel: a width of 17 at ratio 1.5 is 25.5, so 26.
    QImage image(static_cast<int>(std::lround(size.width() * devicePixelRatio)),
                 static_cast<int>(std::lround(size.height() * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is converted.
        QPainter painter(&image);
        svg.render(&painter);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(image);
}

} // namespace kolvex::ui
