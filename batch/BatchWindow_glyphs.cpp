// The batch window's button pictures, drawn on a 16 x 16 grid at single and double density.

#include "BatchWindow_p.h"

#include "dialogs/DrawnIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// The pen colour of every glyph; drawGlyph sets it first, before any case draws.
const QColor Ink(40, 40, 40);

// A page with lines of text, the list's entries.
void drawPage(QPainter &p)
{
    p.setBrush(QColor(250, 250, 250));
    // The half-pixel offsets centre the 1-pixel pen on pixel cells: the page spans 1.5..10.5
    // across and 1.5..13.5 down, with text lines at y 4.5, 7.5 and 10.5.
    p.drawRect(QRectF(1.5, 1.5, 9, 12));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(3.5, 4.5 + 3 * i), QPointF(8.5, 4.5 + 3 * i));
}

void drawHostMark(QPainter &p, const QRectF &box)
{
    // The font changes stay on the painter for whatever the glyph draws afterwards.
    QFont font = p.font();
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("Q"));
}

void drawGlyph(QPainter &p, BatchGlyph which)
{
    p.setPen(QPen(Ink, 1));
    const QColor green(40, 150, 60);
    const QColor red(200, 50, 40);
    switch (which) {
    case BatchGlyph::AddFiles:
    case BatchGlyph::AddFromHost: {
        drawPage(p);
        if (which == BatchGlyph::AddFromHost)
            drawHostMark(p, QRectF(1.5, 3.5, 9, 9));
        // A green plus at the lower right.
        p.fillRect(QRectF(11, 8, 2, 8), green);
        // Together with the bar above, this makes a plus: a vertical bar at x 11..13, y 8..16 and
        // a horizontal bar at x 8..16, y 11..13, crossing in the 2 x 2 square at 11..13.
        p.fillRect(QRectF(8, 11, 8, 2), green);
        break;
    }
    case BatchGlyph::RemoveFiles:
        drawPage(p);
        // A minus: the plus's horizontal bar on its own.
        p.fillRect(QRectF(8, 11, 8, 2), red);
        break;
    case BatchGlyph::ClearList: {
        drawPage(p);
        QPen cross(red, 2);
        // The 2-pixel red pen replaces the ink pen for the two diagonals from (9,9) to (15,15).
        p.setPen(cross);
        p.drawLine(QPointF(9, 9), QPointF(15, 15));
        p.drawLine(QPointF(15, 9), QPointF(9, 15));
        break;
    }
    case BatchGlyph::OpenPalette:
    case BatchGlyph::HostPalette:
        DrawFolder(p,
                   which == BatchGlyph::OpenPalette ? QColor(240, 200, 90) : QColor(140, 180, 230));
        if (which == BatchGlyph::HostPalette)
            drawHostMark(p, QRectF(1.5, 6.5, 13, 7));
        else {
            // Three colour dots: a palette.
            const QColor dots[] = {QColor(220, 50, 40), QColor(60, 170, 60), QColor(50, 90, 210)};
            // The three dots sit at x 4, 7 and 10 on the row y 9..11.
            for (int i = 0; i < 3; ++i)
                p.fillRect(QRectF(4 + 3 * i, 9, 2, 2), dots[i]);
        }
        break;
    case BatchGlyph::Folder:
        DrawFolder(p, QColor(240, 200, 90));
        break;
    case BatchGlyph::Convert: {
        // A page turning into a texture: an arrow between the two.
        p.setBrush(QColor(250, 250, 250));
        p.drawRect(QRectF(0.5, 3.5, 5, 8));
        const QColor tiles[] = {QColor(176, 96, 48), QColor(214, 150, 72), QColor(120, 64, 40)};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                p.fillRect(QRectF(10 + 2 * x, 4.5 + 2 * y, 2, 2), tiles[(x + 2 * y) % 3]);
        QPainterPath arrow;
        // The shaft runs from x 6.5 to 8, between y 6.5 and 8.5; the head widens to 4.5..10.5 and
        // meets its tip at (10,7.5).
        arrow.moveTo(6.5, 6.5);
        arrow.lineTo(8, 6.5);
        arrow.lineTo(8, 4.5);
        arrow.lineTo(10, 7.5);
        arrow.lineTo(8, 10.5);
        arrow.lineTo(8, 8.5);
        arrow.lineTo(6.5, 8.5);
        arrow.closeSubpath();
        p.fillPath(arrow, green);
        break;
    }
    case BatchGlyph::Close: {
        QPen cross(red, 2);
        p.setPen(cross);
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    }
    }
}

} // namespace

QIcon MakeBatchGlyph(BatchGlyph which)
{
    // The lambda holds its own copy of which.
    return DrawnIcon([which](QPainter &p) { drawGlyph(p, which); });
}
