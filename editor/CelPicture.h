#pragma once

#include <QImage>
#include <QWidget>

// The picture control of the cel preview: shows its picture at the top-left corner at the
// picture's own size, cut off at the control's edges, pixel for pixel (never smoothed, since
// cels are palette pixel art).
class CelPicture : public QWidget
{
    Q_OBJECT

public:
    explicit CelPicture(QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    void setPicture(const QImage &picture);

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
};

// Shows a rendered cel level in the picture control: the picture becomes a copy of `base` (the
// cel's level 1, whose size the control has) and `rendered` is drawn scaled, without smoothing,
// over the rectangle from (0, 0) to the control's size. So a smaller level appears enlarged to
// the cel's full size. The caller reads the colour map for the step that renders and draws.
void DrawCelPreview(const QImage &rendered, CelPicture &control, const QImage &base);
