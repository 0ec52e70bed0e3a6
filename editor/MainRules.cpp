#include "MainRules.h"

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

QString BareFileName(const QString &fileName)
{
    const qsizetype cut
        = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return fileName.mid(cut + 1);
}

namespace {

// Position of the extension's dot in a bare file name, or -1.
qsizetype extensionDot(const QString &bareName)
{
    return bareName.lastIndexOf(QLatin1Char('.'));
}

} // namespace

QString UpperExtension(const QString &fileName)
{
    const QString bare = BareFileName(fileName);
    const qsizetype dot = extensionDot(bare);
    return dot < 0 ? QString() : bare.mid(dot).toUpper();
}

QString MatPanelName(const QString &fileName)
{
    QString bare = BareFileName(fileName);
    const qsizetype dot = extensionDot(bare);
    if (dot >= 0)
        bare.truncate(dot);
    if (bare.isEmpty())
        bare = QStringLiteral("Untitled");
    return bare + QStringLiteral(".mat");
}
