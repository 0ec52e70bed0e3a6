/*
 * Computes the main window's sizes, panel captions and zoom steps from plain numbers and names,
 * with no widget involved. Layout sizes add the MainLayout margins to the picture's size, and the
 * zoom functions step through ZoomSteps or clamp a zoom to the room a screen leaves.
 */
#include "MainRules.h"

#include "core/FileNames.h"

#include <algorithm>
#include <cmath>
#include <iterator>

int PreviewWindowWidth(bool previewOn, int pictureWidth)
{
    using namespace MainLayout;
    if (!previewOn)
        return PreviewLeft;
    // A 40-pixel picture gives 248 + 64 + 8 = 320, as the pane is never narrower than 64.
    return PreviewLeft + std::max(pictureWidth, MinPaneWidth) + FileLeft;
}

int PreviewClientHeight(bool previewOn, int pictureHeight)
{
    using namespace MainLayout;
    if (!previewOn)
        return ClientHeight;
    return std::max(ClientHeight, PreviewTop + pictureHeight + BottomMargin);
}

int SizePanelWidth(int pictureWidth)
{
    return std::max(pictureWidth, MainLayout::MinPaneWidth);
}

QString CelCaption(int cel, int count)
{
    return QStringLiteral("Cel: %1/%2").arg(cel).arg(count);
}

QString MipCaption(int level, int count)
{
    return QStringLiteral("MipMap: %1/%2").arg(level).arg(count);
}

QString SizeCaption(int width, int height)
{
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

QString MatPanelName(const QString &fileName)
{
    const QString bare = BareFileName(ChangeExtension(fileName, QString()));
    return (bare.isEmpty() ? QStringLiteral("Untitled") : bare) + QStringLiteral(".mat");
}

qreal NextZoomStep(qreal zoom, bool larger)
{
    if (larger) {
        // The 1e-9 tolerance keeps a zoom already on a step from matching it again, so 2 steps to
        // 3.
        for (const qreal step : ZoomSteps)
            if (step > zoom + 1e-9)
                return step;
        return std::max(zoom, std::end(ZoomSteps)[-1]);
    }
    for (auto step = std::rbegin(ZoomSteps); step != std::rend(ZoomSteps); ++step)
        if (*step < zoom - 1e-9)
            return *step;
    return std::min(zoom, ZoomSteps[0]);
}

QSize PictureRoom(QSize screenArea, QSize frame, int menuHeight)
{
    using namespace MainLayout;
    // Each side is at least 1, even on a screen smaller than the layout.
    return QSize(std::max(1, screenArea.width() - frame.width() - PreviewLeft - FileLeft),
                 std::max(1, screenArea.height() - frame.height() - menuHeight - PreviewTop
                                 - BottomMargin));
}

qreal ShownZoom(qreal chosen, bool fit, QSize cel, QSize room)
{
    if (cel.width() <= 0 || cel.height() <= 0)
        return 1.0;
    const qreal largest = std::min(qreal(room.width()) / cel.width(),
                                   qreal(room.height()) / cel.height());
    if (fit)
        return largest >= 1 ? std::min(std::floor(largest), std::end(ZoomSteps)[-1]) : largest;
    return std::min(chosen, largest);
}
