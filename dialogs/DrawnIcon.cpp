#include "DrawnIcon.h"

#include <QPainter>
#include <QPixmap>

namespace {

QPixmap drawnPixmap(const std::function<void(QPainter &)> &draw, qreal ratio)
{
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
