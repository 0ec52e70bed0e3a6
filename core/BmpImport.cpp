// BMP import: the header check of the accepted 256-colour subset, and loading a BMP into a cel
// level. The subset is described in docs/formats/cws.md.

#include "Procs.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {

constexpr qint64 BmpHeadersSize = 54; // 14-byte file header + 40-byte information header
constexpr int MaxBmpSide = 1024;

bool isBmpSide(std::int32_t side)
{
    return side >= 1 && side <= MaxBmpSide && (side & (side - 1)) == 0;
}

struct BmpRefusal
{
    const char *box;
    MsgIcon icon;
    const char *quiet;
};

bool refuseBmp(const BmpRefusal &refusal, bool quiet, QString &errorText)
{
    if (quiet)
        errorText = QString::fromLatin1(refusal.quiet);
    else
        showMessage(QString::fromLatin1(refusal.box), QStringLiteral("Error"), refusal.icon);
    return false;
}

} // namespace

bool CheckBmp(const QString &fileName, bool quiet, QString &errorText)
{
    QFile file(fileName);
    char header[BmpHeadersSize];
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        return refuseBmp({"Error while opening file", MsgIcon::Warning, "Error opening file"},
                         quiet, errorText);
    // A file shorter than its headers is no 256-colour BMP; bytes past its end are never used.
    if (file.read(header, BmpHeadersSize) != BmpHeadersSize)
        return refuseBmp({"Not a 256 colors BMP", MsgIcon::Warning, "Not a 256 colors BMP"}, quiet,
                         errorText);
    const auto planes = qFromLittleEndian<std::uint16_t>(header + 26);
    const auto bitsPerPixel = qFromLittleEndian<std::uint16_t>(header + 28);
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
    if (qFromLittleEndian<std::int32_t>(header + 30) != 0)
        return refuseBmp(
            {"Compressed BMPs are not supported", MsgIcon::Warning, "Compressed BMP not supported"},
            quiet, errorText);
    return true;
}

bool LoadCelBmp(TTexture &texture, const QString &fileName, int cel, int level, bool quiet,
                QString &errorText)
{
    return LoadCelBmp(texture, fileName, cel, level, quiet, errorText, AutoColor);
}

bool LoadCelBmp(TTexture &texture, const QString &fileName, int cel, int level, bool quiet,
                QString &errorText, bool autoColor)
{
    if (!CheckBmp(fileName, quiet, errorText))
        return false;
    QImage &slot = texture.cel(cel).level(level);
    slot = QImage();
    QImage image;
    QString reason;
    if (!LoadBmpImage(fileName, image, reason))
        throw CoreError(reason);
    slot = std::move(image);
    texture.cel(cel).Color = autoColor && level == 1 ? std::uint8_t(PixelIndexAt(slot, 0, 0)) : 0;
    texture.cel(cel).OwnPalette = true;
    return true;
}

int PixelIndexAt(const QImage &image, int x, int y)
{
    if (image.isNull())
        return 0;
    if (x < 0 || x >= image.width())
        x = 0;
    if (y < 0 || y >= image.height())
        y = 0;
    return image.constScanLine(y)[x];
}
