#pragma once

#include <QRect>
#include <QSize>

// The preview's placement arithmetic, apart from any widget.

// a x b / c rounded to the nearest whole number, halves away from zero, as the system's
// multiply-divide does; 0 when c is 0.
int MulDiv(int a, int b, int c);

// Where the preview draws a picture of the given size in the area. A picture wider or taller
// than the area is shrunk into it with its proportions kept (the side that fills the area
// decides, the other side is multiplied and divided with rounding, never below one pixel) and
// drawn from the area's top-left corner. A picture that fits is drawn at its own size, centred,
// the halves cut toward zero. An empty size gives an empty rectangle.
QRect PreviewRect(QSize picture, const QRect &area);

// The rectangle of the given size centred in the area, halves cut toward zero; it may stick out
// on both sides when it is larger.
QRect CentredRect(QSize size, const QRect &area);

// The whole-number factor by which the preview window enlarges a small picture: the largest that
// keeps its longer side within SmallPreviewSide pixels, at least 1 (a larger picture shows at
// its own size). Whole factors keep every pixel a square of equal size.
inline constexpr int SmallPreviewSide = 256;
int PreviewFormZoom(QSize picture);
