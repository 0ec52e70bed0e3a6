#include "PreviewRules.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return 0;
    const std::int64_t product = std::int64_t(a) * b;
    const std::int64_t half = std::abs(std::int64_t(c)) / 2;
    // Round the magnitude, then put the sign back: halves go away from zero.
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = (std::abs(product) + half) / std::abs(std::int64_t(c));
    return int(negative ? -magnitude : magnitude);
}

QRect CentredRect(QSize size, const QRect &area)
{
    // Integer division in C++ cuts toward zero, also for a size larger than the area.
    return QRect(area.left() + (area.width() - size.width()) / 2,
                 area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
}

QRect PreviewRect(QSize picture, const QRect &area)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return {};
    if (picture.width() <= area.width() && picture.height() <= area.height())
        return CentredRect(picture, area);
    // The side that is larger in proportion to the area fills it. (Comparing only the picture's
    // own sides, wider or higher, lets a nearly square picture stick out of a box that is not.)
    QSize shrunk;
    if (std::int64_t(picture.width()) * area.height()
        > std::int64_t(picture.height()) * area.width()) {
        shrunk = QSize(area.width(),
                       std::max(1, MulDiv(picture.height(), area.width(), picture.width())));
    } else {
        shrunk = QSize(std::max(1, MulDiv(picture.width(), area.height(), picture.height())),
                       area.height());
    }
    return QRect(area.topLeft(), shrunk);
}

int PreviewFormZoom(QSize picture)
{
    const int longer = std::max(picture.width(), picture.height());
    return longer > 0 ? std::max(1, SmallPreviewSide / longer) : 1;
}
