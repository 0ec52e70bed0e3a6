#include "Icons.h"

#include "dialogs/DrawnIcon.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <vector>

namespace {

// Each icon is drawn on a 16 x 16 grid, once at single and once at double density.
void drawIcon(QPainter &p, EditorIcon which)
{
    const QColor ink(40, 40, 40);
    p.setPen(QPen(ink, 1));
    switch (which) {
    case EditorIcon::Transparency: {
        // A checkerboard, the usual sign for see-through pixels.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                p.fillRect(QRectF(2 + 3 * x, 2 + 3 * y, 3, 3),
                           (x + y) % 2 ? QColor(255, 255, 255) : QColor(150, 150, 150));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1.5, 1.5, 12, 12));
        break;
    }
    case EditorIcon::Color: {
        const QColor swatches[]
            = {QColor(220, 50, 40), QColor(60, 170, 60), QColor(50, 90, 210), QColor(240, 200, 40)};
        for (int i = 0; i < 4; ++i)
            p.fillRect(QRectF(2 + 6 * (i % 2), 2 + 6 * (i / 2), 6, 6), swatches[i]);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1.5, 1.5, 12, 12));
        break;
    }
    case EditorIcon::Menu: {
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(3, 4.5 + 3 * i), QPointF(13, 4.5 + 3 * i));
        QPainterPath arrow;
        arrow.moveTo(5, 13);
        arrow.lineTo(11, 13);
        arrow.lineTo(8, 16);
        arrow.closeSubpath();
        p.fillPath(arrow, ink);
        break;
    }
    case EditorIcon::OpenPalette:
    case EditorIcon::HostPalette: {
        DrawFolder(p,
                   which == EditorIcon::OpenPalette ? QColor(240, 200, 90) : QColor(140, 180, 230));
        if (which == EditorIcon::HostPalette) {
            // The host editor's files: a small "Q" on the folder.
            QFont font = p.font();
            font.setPixelSize(8);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(1.5, 6.5, 13, 7), Qt::AlignCenter, QStringLiteral("Q"));
        }
        break;
    }
    case EditorIcon::SaveMat: {
        p.setBrush(QColor(70, 110, 190));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.fillRect(QRectF(4, 2, 8, 5), QColor(240, 240, 240));
        p.fillRect(QRectF(4, 10, 8, 4), QColor(200, 200, 200));
        break;
    }
    case EditorIcon::Application: {
        // A tiled texture with its next mipmap level beside it.
        const QColor tiles[] = {QColor(176, 96, 48), QColor(214, 150, 72), QColor(120, 64, 40)};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                p.fillRect(QRectF(1 + 2.5 * x, 1 + 2.5 * y, 2.5, 2.5), tiles[(x + 2 * y) % 3]);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                p.fillRect(QRectF(11 + 2 * x, 11 + 2 * y, 2, 2), tiles[(x + 2 * y) % 3]);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, 11, 11));
        p.drawRect(QRectF(10.5, 10.5, 5, 5));
        break;
    }
    case EditorIcon::SaveScript: {
        p.setBrush(QColor(250, 250, 250));
        p.drawRect(QRectF(2.5, 1.5, 11, 13));
        for (int i = 0; i < 4; ++i)
            p.drawLine(QPointF(4.5, 4.5 + 2.5 * i), QPointF(11.5 - 2 * (i % 2), 4.5 + 2.5 * i));
        break;
    }
    case EditorIcon::Texture:
    case EditorIcon::Script: {
        // A page with a folded corner, as file managers show documents; on it the application's
        // tiles (a texture) or lines of text beside a small tile (a build script).
        QPainterPath page;
        page.moveTo(2.5, 0.5);
        page.lineTo(10, 0.5);
        page.lineTo(13.5, 4);
        page.lineTo(13.5, 15.5);
        page.lineTo(2.5, 15.5);
        page.closeSubpath();
        p.setBrush(QColor(250, 250, 250));
        p.drawPath(page);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(10, 0.5), QPointF(10, 4), QPointF(13.5, 4)}));
        const QColor tiles[] = {QColor(176, 96, 48), QColor(214, 150, 72), QColor(120, 64, 40)};
        if (which == EditorIcon::Texture) {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    p.fillRect(QRectF(4 + 2 * x, 6 + 2 * y, 2, 2), tiles[(x + 2 * y) % 3]);
        } else {
            for (int i = 0; i < 3; ++i)
                p.drawLine(QPointF(4.5, 3.5 + 3 * i), QPointF(9.5 - 2 * (i % 2), 3.5 + 3 * i));
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x)
                    p.fillRect(QRectF(8 + 2 * x, 11 + 2 * y, 2, 2), tiles[(x + 2 * y) % 3]);
        }
        break;
    }
    }
}

// Sets a hidden button's picture just before its first showing, then goes.
class IconAtFirstShow : public QObject
{
public:
    IconAtFirstShow(QAbstractButton *button, EditorIcon which)
        : QObject(button)
        , m_which(which)
    {
        button->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            static_cast<QAbstractButton *>(watched)->setIcon(MakeEditorIcon(m_which));
            deleteLater();
        }
        return false;
    }

private:
    EditorIcon m_which;
};

} // namespace

QImage EditorIconImage(EditorIcon which, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(size / 16.0, size / 16.0);
    drawIcon(p, which);
    return image;
}

TFileTypeIcons FileTypeIcons()
{
    // The desktop scales them down to the sizes it shows.
    const int size = 256;
    return {EditorIconImage(EditorIcon::Application, size),
            EditorIconImage(EditorIcon::Texture, size), EditorIconImage(EditorIcon::Script, size)};
}

QIcon MakeEditorIcon(EditorIcon which)
{
    // Window managers and task bars ask for the application's icon in larger sizes. Each start
    // gives it to the application and to the main window: it is drawn once and kept as images.
    if (which == EditorIcon::Application) {
        static const std::vector<QImage> images = [which] {
            std::vector<QImage> drawn;
            for (const int size : {16, 24, 32, 48, 64, 128})
                drawn.push_back(EditorIconImage(which, size));
            return drawn;
        }();
        QIcon icon;
        for (const QImage &image : images)
            icon.addPixmap(QPixmap::fromImage(image));
        return icon;
    }
    return DrawnIcon([which](QPainter &p) { drawIcon(p, which); });
}

void SetEditorIcon(QAbstractButton *button, EditorIcon which)
{
    if (button->isHidden())
        new IconAtFirstShow(button, which);
    else
        button->setIcon(MakeEditorIcon(which));
}
