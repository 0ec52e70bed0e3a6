/*
 * Paints icons in code. Each drawing callback runs twice, on transparent 16 x 16 pixmaps at pixel
 * ratios 1 and 2. The folder is one closed path that callers fill.
 */
#include "DrawnIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap drawnPixmap(const std::function<void(QPainter &)> &draw, qreal ratio)
{
    // At ratio 2 the pixmap holds 32 x 32 device pixels. The ratio keeps the painter's coordinates
    // on the 16 x 16 grid, so one drawing serves both.
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    draw(painter);
    return pixmap;
}

} // namespace

QIcon DrawnIcon(const std::function<void(QPainter &)> &draw)
{
    QIcon icon;
    icon.addPixmap(drawnPixmap(draw, 1.0));
    icon.addPixmap(drawnPixmap(draw, 2.0));
    return icon;
}

void DrawFolder(QPainter &painter, const QColor &fill)
{
    QPainterPath folder;
    folder.moveTo(1.5, 4.5);
    folder.lineTo(6.5, 4.5);
    folder.lineTo(7.5, 6.5);
    folder.lineTo(14.5, 6.5);
    folder.lineTo(14.5, 13.5);
    folder.lineTo(1.5, 13.5);
    folder.closeSubpath();
    painter.setBrush(fill);
    painter.drawPath(folder);
}
