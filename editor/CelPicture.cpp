#include "CelPicture.h"

#include <QMouseEvent>
#include <QPainter>

CelPicture::CelPicture(QWidget *parent)
    : QWidget(parent)
{ }

void CelPicture::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void CelPicture::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    // On a high-density screen the picture is still magnified pixel for pixel.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QPoint(0, 0), m_picture);
}

void CelPicture::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

void DrawCelPreview(const QImage &rendered, CelPicture &control, const QImage &base)
{
    // An 8-bit image cannot be painted on; the copy of the base keeps its colours in 32 bits.
    QImage picture = base.isNull() ? QImage() : base.convertToFormat(QImage::Format_RGB32);
    if (!picture.isNull() && !rendered.isNull()) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(0, 0, control.width(), control.height()), rendered);
    }
    control.setPicture(picture);
}
