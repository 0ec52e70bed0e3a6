#include "CelPicture.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CelPicture::CelPicture(QWidget *parent)
    : QWidget(parent)
{ }

void CelPicture::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void CelPicture::setZoomedSize(QSize area, qreal zoom)
{
    m_zoom = zoom > 0 ? zoom : 1.0;
    m_area = area;
    m_zoomedResize = true;
    resize(std::max(1, qRound(area.width() * m_zoom)), std::max(1, qRound(area.height() * m_zoom)));
    m_zoomedResize = false;
    update();
}

QSize CelPicture::pictureArea() const
{
    return m_zoom == 1.0 || !m_area.isValid() ? size() : m_area;
}

void CelPicture::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Sized by hand (the colour swatch): the control shows its picture pixel for pixel again.
    if (!m_zoomedResize) {
        m_zoom = 1.0;
        m_area = QSize();
    }
}

void CelPicture::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    // On a high-density screen, and at any zoom, the picture is magnified pixel for pixel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF shown(0, 0, m_picture.width() * m_zoom, m_picture.height() * m_zoom);
    if (m_picture.hasAlphaChannel()) {
        // See-through pixels show a grey and white checkerboard of fixed squares at any zoom.
        const QRect board = shown.toAlignedRect() & rect();
        painter.fillRect(board, QColor(255, 255, 255));
        for (int y = board.top() - board.top() % CheckerSize; y <= board.bottom(); y += CheckerSize)
            for (int x = board.left() - board.left() % CheckerSize; x <= board.right();
                 x += CheckerSize)
                if ((x / CheckerSize + y / CheckerSize) % 2 == 1)
                    painter.fillRect(QRect(x, y, CheckerSize, CheckerSize) & board,
                                     QColor(204, 204, 204));
    }
    painter.drawImage(shown, m_picture);
}

void CelPicture::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

namespace {

// An 8-bit image whose colour 0 is see-through; other images as they are.
QImage withClearIndexZero(const QImage &image)
{
    if (image.format() != QImage::Format_Indexed8 || image.colorCount() == 0)
        return image;
    QImage copy = image;
    QList<QRgb> table = copy.colorTable();
    table[0] = qRgba(0, 0, 0, 0);
    copy.setColorTable(table);
    return copy;
}

} // namespace

void DrawCelPreview(const QImage &rendered, CelPicture &control, const QImage &base,
                    bool clearIndexZero)
{
    // An 8-bit image cannot be painted on; the copy of the base keeps its colours in 32 bits.
    const QImage::Format format
        = clearIndexZero ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage picture = base.isNull() ? QImage()
        : clearIndexZero           ? withClearIndexZero(base).convertToFormat(format)
                                   : base.convertToFormat(format);
    if (!picture.isNull() && !rendered.isNull()) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // The level replaces what it covers, see-through pixels included.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRect(QPoint(0, 0), control.pictureArea()),
                          clearIndexZero ? withClearIndexZero(rendered) : rendered);
    }
    control.setPicture(picture);
}
