#pragma once

#include <QImage>
#include <QWidget>

// The picture control of the cel preview: shows its picture at the top-left corner, magnified
// by its zoom (1 unless set), cut off at the control's edges, pixel for pixel (never smoothed,
// since cels are palette pixel art). Pixels the picture leaves see-through show a checkerboard.
class CelPicture : public QWidget
{
    Q_OBJECT

public:
    explicit CelPicture(QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    void setPicture(const QImage &picture);

    // Sizes the control to show an area of `area` picture pixels at `zoom` screen pixels each.
    // Any other resize puts the zoom back to 1.
    void setZoomedSize(QSize area, qreal zoom);
    qreal zoom() const { return m_zoom; }
    // The control's size in picture pixels: the area given with the zoom, or the control's
    // size at zoom 1.
    QSize pictureArea() const;

    // Side of a checkerboard square in screen pixels, whatever the zoom.
    static constexpr int CheckerSize = 8;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    qreal m_zoom = 1.0;
    QSize m_area;
    bool m_zoomedResize = false;
};

// Shows a rendered cel level in the picture control: the picture becomes a copy of `base` (the
// cel's level 1, whose size the control's picture area has) and `rendered` is drawn scaled,
// without smoothing, over the rectangle from (0, 0) to the control's picture area. So a smaller
// level appears enlarged to the cel's full size. With `clearIndexZero`, pixels of palette index
// 0 become see-through (a transparent cel's see-through pixels). The caller reads the colour
// map for the step that renders and draws.
void DrawCelPreview(const QImage &rendered, CelPicture &control, const QImage &base,
                    bool clearIndexZero = false);
