// A smooth scale of a true-colour image, standing in until the linear-light filter lands.

#include "Quantize.h"

QImage ResizeTrueColor(const QImage &source, QSize size)
{
    if (source.isNull())
        return {};
    return source.convertToFormat(QImage::Format_ARGB32)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
