// The preview button's glyph, drawn in code.

#include "MatOpen_p.h"

#include <QPainter>
#include <QPixmap>

namespace {

// Drawn on a 16 x 16 grid: a framed picture of three colour bands with a lens over its corner.
void drawGlyph(QPainter &p)
{
    const QColor ink(40, 40, 40);
    p.fillRect(QRectF(1, 1, 10, 4), QColor(90, 150, 220));
    p.fillRect(QRectF(1, 5, 10, 3), QColor(80, 170, 80));
    p.fillRect(QRectF(1, 8, 10, 3), QColor(176, 110, 60));
    p.setPen(QPen(ink, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 11, 11));

    p.setBrush(QColor(235, 245, 255, 200));
    p.drawEllipse(QPointF(9.5, 9.5), 3.5, 3.5);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12.2, 12.2), QPointF(15, 15));
}

QPixmap glyphPixmap(qreal ratio)
{
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    drawGlyph(p);
    return pixmap;
}

} // namespace

QIcon PreviewGlyph()
{
    QIcon icon;
    icon.addPixmap(glyphPixmap(1));
    icon.addPixmap(glyphPixmap(2));
    return icon;
}
