#include "ui/Artwork.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace kolvex::ui {

QPixmap artwork(const QString& name, qreal devicePixelRatio) {
    const QString base = QStringLiteral(":/kolvex/") + name;
    QPixmap drawn(base + QStringLiteral(".png"));
    if (devicePixelRatio <= 1.0 || drawn.isNull()) {
        return drawn;
    }
    QSvgRenderer drawing(base + QStringLiteral(".svg"));
    if (!drawing.isValid()) {
        return drawn;
    }
    const QSize size = drawn.size();
    QImage image(static_cast<int>(std::lround(size.width() * devicePixelRatio)),
                 static_cast<int>(std::lround(size.height() * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        drawing.render(&painter);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return QPixmap::fromImage(image);
}

} // namespace kolvex::ui
