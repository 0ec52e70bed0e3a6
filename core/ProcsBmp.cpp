// BMP import and the cel and mipmap operations of the texture core.

#include "Procs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr qint64 BmpHeadersSize = 54; // 14-byte file header + 40-byte information header
constexpr int MaxBmpSide = 1024;

bool isBmpSide(std::int32_t side)
{
    return side >= 1 && side <= MaxBmpSide && (side & (side - 1)) == 0;
}

// One refusal in its two wordings: the box text with its icon for a shown message, and the quiet
// text that goes to errorText.
struct BmpRefusal
{
    const char *box;
    MsgIcon icon;
    const char *quiet;
};

// Always returns false, so a check can return its result directly. Quiet calls show nothing; shown
// ones leave errorText as it was.
bool refuseBmp(const BmpRefusal &refusal, bool quiet, QString &errorText)
{
    if (quiet)
        errorText = QString::fromLatin1(refusal.quiet);
    else
        showMessage(QString::fromLatin1(refusal.box), QStringLiteral("Error"), refusal.icon);
    return false;
}

// Copies cel `from` into cel `to`: flags, colour and levels 1..LevelCount (size, pixels, palette).
void copyCel(TTexture &texture, int from, int to)
{
    const TCel &source = texture.cel(from);
    TCel &target = texture.cel(to);
    target.OwnPalette = source.OwnPalette;
    target.Transparent = source.Transparent;
    target.Color = source.Color;
    // Only levels 1 to LevelCount, held to MaxLevels, are copied; any higher level of the target
    // keeps what it had.
    for (int l = 1; l <= std::min<int>(texture.LevelCount, MaxLevels); ++l)
        target.level(l) = source.level(l);
}

void refuseMoreCels()
{
    showMessage(QStringLiteral("MAT textures with more than 30 cels are not supported!"),
                QStringLiteral("Warning"), MsgIcon::Error);
}

} // namespace

// ---- BMP import ----------------------------------------------------------------------------

bool CheckBmp(const QString &fileName, bool quiet, QString &errorText)
{
    QFile file(fileName);
    char header[BmpHeadersSize];
    // The isFile test refuses a folder or a missing name before any open is tried.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return refuseBmp({"Error while opening file", MsgIcon::Warning, "Error opening file"},
                         quiet, errorText);
    // A file shorter than its headers is no 256-colour BMP; bytes past its end are never used.
    if (file.read(header, BmpHeadersSize) != BmpHeadersSize)
        return refuseBmp({"Not a 256 colors BMP", MsgIcon::Warning, "Not a 256 colors BMP"}, quiet,
                         errorText);
    const auto planes = qFromLittleEndian<std::uint16_t>(header + 26);
    const auto bitsPerPixel = qFromLittleEndian<std::uint16_t>(header + 28);
    // Exactly one plane at 8 bits per pixel passes, so a 4-bit or 24-bit BMP is refused here.
    if (planes != 1 || bitsPerPixel != 8)
        return refuseBmp({"Not a 256 colors BMP", MsgIcon::Warning, "Not a 256 colors BMP"}, quiet,
                         errorText);
    if (!isBmpSide(qFromLittleEndian<std::int32_t>(header + 18)))
        return refuseBmp({"The BMP width must be a power of 2", MsgIcon::Information,
                          "Width must be a power of 2"},
                         quiet, errorText);
    if (!isBmpSide(qFromLittleEndian<std::int32_t>(header + 22)))
        return refuseBmp({"The BMP height must be a power of 2", MsgIcon::Information,
                          "Height must be a power of 2"},
                         quiet, errorText);
    // A compression field other than 0, the BMP standard's uncompressed form, is refused.
    if (qFromLittleEndian<std::int32_t>(header + 30) != 0)
        return refuseBmp({"Compressed BMPs are not supported", MsgIcon::Warning,
                          "Compressed BMP not supported"},
                         quiet, errorText);
    // Only the 54 header bytes are checked; whether the file holds the palette and rows they
    // declare is left to the loader.
    return true;
}

bool LoadBmpImage(const QString &fileName, QImage &image, QString &reason)
{
    // The format is given, so the file is decoded as a BMP whatever its name ends in.
    QImageReader reader(fileName, "bmp");
    QImage loaded;
    if (!reader.read(&loaded)) {
        reason = QStringLiteral("%1 cannot be read as a BMP image (%2).")
                         .arg(QDir::toNativeSeparators(fileName), reader.errorString());
        return false;
    }
    if (loaded.format() != QImage::Format_Indexed8 || loaded.colorCount() < 1
        || loaded.colorCount() > 256) {
        reason = QStringLiteral("%1 is not a 256-colour BMP with a palette.")
                         .arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    QList<QRgb> palette = loaded.colorTable();
    // Pads a shorter palette with black: a 16-colour BMP gets entries 16 to 255 black, so every
    // index a pixel can hold has a colour.
    palette.resize(256, qRgb(0, 0, 0));
    // The reader may keep an alpha channel in the palette; cel palettes are opaque colours.
    for (QRgb &entry : palette)
        entry = qRgb(qRed(entry), qGreen(entry), qBlue(entry));
    loaded.setColorTable(palette);
    image = std::move(loaded);
    return true;
}

bool LoadCelBmp(TTexture &texture, const QString &fileName, int cel, int level, bool quiet,
                QString &errorText)
{
    if (!CheckBmp(fileName, quiet, errorText))
        return false;
    QImage &slot = texture.cel(cel).level(level);
    // The slot is emptied before loading, so when LoadBmpImage fails and CoreError is thrown the
    // slot is left empty rather than holding the old image.
    slot = QImage();
    QImage image;
    QString reason;
    if (!LoadBmpImage(fileName, image, reason))
        throw CoreError(reason);
    slot = std::move(image);
    // Only level 1 with AutoColor set takes the top-left pixel's index; any other level sets Color
    // to 0.
    texture.cel(cel).Color = AutoColor && level == 1 ? std::uint8_t(PixelIndexAt(slot, 0, 0)) : 0;
    texture.cel(cel).OwnPalette = true;
    return true;
}

int PixelIndexAt(const QImage &image, int x, int y)
{
    if (image.isNull())
        return 0;
    // A coordinate out of range reads as 0 rather than failing: x = 5 on a 4-wide image reads
    // column 0.
    if (x < 0 || x >= image.width())
        x = 0;
    if (y < 0 || y >= image.height())
        y = 0;
    return image.constScanLine(y)[x];
}

// ---- Cel and mipmap operations -------------------------------------------------------------

void AppendCel(TTexture &texture)
{
    if (texture.CelCount >= MaxCels) {
        refuseMoreCels();
        return;
    }
    ++texture.CelCount;
    // The new last cel is a copy of the one that was last before it.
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
    // With 4 cels and cel 2: 3 goes to 2 and 4 to 3, then cel 4's images are emptied and the count
    // drops to 3.
    for (int k = std::max(cel, 1) + 1; k <= texture.CelCount; ++k)
        copyCel(texture, k, k - 1);
    for (QImage &image : texture.cel(texture.CelCount).Levels)
        image = QImage();
    --texture.CelCount;
}

void GenerateMipmap(const QImage &ancestor, QImage &target)
{
    if (ancestor.isNull()) {
        target = QImage();
        return;
    }
    // Each side is halved rounding down but never below 1: a 5 x 1 ancestor gives 2 x 1.
    const int width = std::max(1, ancestor.width() / 2);
    const int height = std::max(1, ancestor.height() / 2);
    QImage result(width, height, QImage::Format_Indexed8);
    if (result.isNull())
        throw CoreError(QStringLiteral("Not enough memory for a %1 x %2 mipmap level.")
                                .arg(width)
                                .arg(height));
    // The level shares the ancestor's colour table, so each copied index keeps its colour.
    result.setColorTable(ancestor.colorTable());
    // Where the ancestor is one pixel wide or high there is no odd pixel: that side takes its
    // only pixel whatever the alignment.
    const int alignX = ancestor.width() > 1 ? AutomipAlign : 0;
    const int alignY = ancestor.height() > 1 ? AutomipAlign : 0;
    for (int y = 0; y < height; ++y) {
        // Align 1 picks odd rows and columns: a 4-wide row gives columns 1 and 3. The min keeps
        // the last pick inside an odd side.
        const uchar *from = ancestor.constScanLine(std::min(2 * y + alignY, ancestor.height() - 1));
        uchar *to = result.scanLine(y);
        for (int x = 0; x < width; ++x)
            to[x] = from[std::min(2 * x + alignX, ancestor.width() - 1)];
    }
    target = std::move(result);
}
