// Cel and mipmap operations: adding, inserting and deleting cels, generating smaller levels.

#include "Procs.h"
#include "Procs_p.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies cel `from` into cel `to`: flags, colour and levels 1..LevelCount (size, pixels, palette).
void copyCel(TTexture &texture, int from, int to)
{
    const TCel &source = texture.cel(from);
    TCel &target = texture.cel(to);
    target.OwnPalette = source.OwnPalette;
    target.Transparent = source.Transparent;
    target.Color = source.Color;
    for (int l = 1; l <= std::min<int>(texture.LevelCount, MaxLevels); ++l)
        target.level(l) = source.level(l);
}

void refuseMoreCels()
{
    showMessage(QStringLiteral("MAT textures with more than 30 cels are not supported!"),
                QStringLiteral("Warning"), MsgIcon::Error);
}

} // namespace

void AppendCel(TTexture &texture)
{
    if (texture.CelCount >= MaxCels) {
        refuseMoreCels();
        return;
    }
    ++texture.CelCount;
    copyCel(texture, texture.CelCount - 1, texture.CelCount);
}

void InsertCel(TTexture &texture, int cel)
{
    if (texture.CelCount >= MaxCels) {
        refuseMoreCels();
        return;
    }
    ++texture.CelCount;
    // Cel p stays as it was, so the inserted cel is a copy of it.
    for (int k = texture.CelCount - 1; k >= std::max(cel, 1); --k)
        copyCel(texture, k, k + 1);
}

void DeleteCel(TTexture &texture, int cel)
{
    if (texture.CelCount <= 1) {
        showMessage(QStringLiteral("You must keep at least 1 cel!"), QStringLiteral("Warning"),
                    MsgIcon::Error);
        return;
    }
    for (int k = std::max(cel, 1) + 1; k <= texture.CelCount; ++k)
        copyCel(texture, k, k - 1);
    for (QImage &image : texture.cel(texture.CelCount).Levels)
        image = QImage();
    --texture.CelCount;
}

int FittedLevelCount(const TTexture &texture, int wanted)
{
    int levels = std::clamp(wanted, 1, MaxLevels);
    if (texture.Kind != mkTexture)
        return levels;
    for (int c = 1; c <= std::min<int>(texture.CelCount, MaxCels); ++c) {
        const QImage &top = texture.cel(c).level(1);
        if (!top.isNull())
            levels = std::min(levels, MaxLevelsFor(top.width(), top.height()));
    }
    return levels;
}

QString LevelsReducedText(QSize size, int wanted, int kept)
{
    return QStringLiteral("%1 x %2 pixels allow at most %3 mipmap level%4; the texture keeps %3 "
                          "of the %5 asked.")
        .arg(size.width())
        .arg(size.height())
        .arg(kept)
        .arg(kept == 1 ? QString() : QStringLiteral("s"))
        .arg(wanted);
}

QString FitLevelCount(TTexture &texture)
{
    const int wanted = texture.LevelCount;
    const int kept = FittedLevelCount(texture, wanted);
    if (kept >= wanted)
        return {};
    // The cel that sets the limit, for the text.
    QSize smallest;
    for (int c = 1; c <= texture.CelCount; ++c) {
        const QImage &top = texture.cel(c).level(1);
        if (!top.isNull() && MaxLevelsFor(top.width(), top.height()) == kept) {
            smallest = top.size();
            break;
        }
    }
    texture.LevelCount = std::uint8_t(kept);
    texture.AutoMipmaps = texture.AutoMipmaps && kept > 1;
    for (TCel &cel : texture.Cels)
        for (int l = kept + 1; l <= MaxLevels; ++l)
            cel.level(l) = QImage();
    return LevelsReducedText(smallest, wanted, kept);
}

QString GameCelLimitWarning(const TTexture &texture)
{
    if (texture.CelCount <= GameMaxCels)
        return {};
    return QStringLiteral("The texture has %1 cels; the game reads only the first %2.")
        .arg(texture.CelCount)
        .arg(GameMaxCels);
}

QImage ProcsInternal::newMipmapLevel(const QImage &ancestor)
{
    const int width = std::max(1, ancestor.width() / 2);
    const int height = std::max(1, ancestor.height() / 2);
    QImage result(width, height, QImage::Format_Indexed8);
    if (result.isNull())
        throw CoreError(
            QStringLiteral("Not enough memory for a %1 x %2 mipmap level.").arg(width).arg(height));
    result.setColorTable(ancestor.colorTable());
    // Rows are padded to four bytes and the generators fill only the pixels; the padding must
    // not keep what the heap held, since BMPs are written from whole rows.
    if (result.bytesPerLine() != width)
        std::memset(result.bits(), 0, std::size_t(result.sizeInBytes()));
    return result;
}

void GenerateMipmap(const QImage &ancestor, QImage &target)
{
    GenerateMipmap(ancestor, target, AutomipAlign);
}

void GenerateMipmap(const QImage &ancestor, QImage &target, int align)
{
    if (ancestor.isNull()) {
        target = QImage();
        return;
    }
    QImage result = ProcsInternal::newMipmapLevel(ancestor);
    const int width = result.width();
    const int height = result.height();
    // Where the ancestor is one pixel wide or high there is no odd pixel: that side takes its
    // only pixel whatever the alignment.
    const int alignX = ancestor.width() > 1 ? align : 0;
    const int alignY = ancestor.height() > 1 ? align : 0;
    // The sides and rows are taken once: QImage's accessors are calls, not inline reads.
    const int lastX = ancestor.width() - 1;
    const int lastY = ancestor.height() - 1;
    const uchar *const source = ancestor.constBits();
    const qsizetype sourceLine = ancestor.bytesPerLine();
    uchar *const bits = result.bits();
    const qsizetype line = result.bytesPerLine();
    // Pixels up to `inside` take every second one from the alignment on without a bound to
    // check; the few past it (an odd side's last) take the ancestor's last column.
    const int inside = lastX >= alignX ? std::min((lastX - alignX) / 2 + 1, width) : 0;
    for (int y = 0; y < height; ++y) {
        const uchar *from = source + std::min(2 * y + alignY, lastY) * sourceLine;
        const uchar *even = from + alignX;
        uchar *to = bits + y * line;
        for (int x = 0; x < inside; ++x)
            to[x] = even[2 * x];
        for (int x = inside; x < width; ++x)
            to[x] = from[lastX];
    }
    target = std::move(result);
}

void GenerateLevels(TCel &cel, int levelCount)
{
    GenerateLevels(cel, levelCount, AutomipAlign);
}

void GenerateLevels(TCel &cel, int levelCount, int align)
{
    for (int level = 2; level <= std::min(levelCount, MaxLevels); ++level)
        GenerateMipmap(cel.level(level - 1), cel.level(level), align);
}
