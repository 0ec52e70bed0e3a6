#include "MainRules.h"

#include "core/_strings.h"

#include <algorithm>

int PreviewWindowWidth(bool previewOn, int pictureWidth)
{
    using namespace MainLayout;
    if (!previewOn)
        return PreviewLeft;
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
