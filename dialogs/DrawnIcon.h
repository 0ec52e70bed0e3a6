#pragma once

#include <QIcon>

#include <functional>

class QColor;
class QPainter;

// A small picture drawn in code for a button: `draw` paints on a 16 x 16 canvas (antialiased, on
// transparent), and the icon holds it at the normal and at twice the pixel density.
QIcon DrawnIcon(const std::function<void(QPainter &painter)> &draw);

// The folder outline shared by the open-file pictures, filled with `fill` on the 16 x 16 canvas.
void DrawFolder(QPainter &painter, const QColor &fill);
