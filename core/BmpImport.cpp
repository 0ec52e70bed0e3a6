// BMP import: the header check of the accepted 256-colour subset, and loading a BMP into a cel
// level. The subset is described in docs/formats/cws.md.

#include "Procs.h"
#include "Procs_p.h"

#include <QDir>
#include <QFile>

using namespace ProcsInternal;

namespace {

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

// `detail`, when given, follows the fixed text: after ": " when quiet, on a line of its own in
// the box.
bool refuseBmp(const BmpRefusal &refusal, bool quiet, QString &errorText,
               const QString &detail = {})
{
    if (quiet) {
        errorText = QString::fromLatin1(refusal.quiet);
        if (!detail.isEmpty())
            errorText += QStringLiteral(": ") + detail;
    } else {
        QString text = QString::fromLatin1(refusal.box);
        if (!detail.isEmpty())
            text += QLatin1Char('\n') + detail;
        showMessage(text, QStringLiteral("Error"), refusal.icon);
    }
    return false;
}

} // namespace

bool CheckBmp(const QString &fileName, bool quiet, QString &errorText)
{
    QFile file(fileName);
    QString reason;
    if (!openRegularFile(file, reason)) {
        // A missing file keeps the plain text; any other reason is named after it.
        return refuseBmp({"Error while opening file", MsgIcon::Warning, "Error opening file"},
                         quiet, errorText, reason == NoSuchFile ? QString() : reason);
    }
    // A file shorter than its headers is no 256-colour BMP; bytes past its end are never used.
    BmpLayout layout;
    if (!readBmpLayout(file, layout))
        return refuseBmp({"Not a 256 colors BMP", MsgIcon::Warning, "Not a 256 colors BMP"}, quiet,
                         errorText);
    if (layout.planes != 1 || layout.bitsPerPixel != 8)
        return refuseBmp({"Not a 256 colors BMP", MsgIcon::Warning, "Not a 256 colors BMP"}, quiet,
                         errorText);
    if (!isBmpSide(layout.width))
        return refuseBmp({"The BMP width must be a power of 2", MsgIcon::Information,
                          "Width must be a power of 2"},
                         quiet, errorText);
    if (!isBmpSide(layout.height))
        return refuseBmp({"The BMP height must be a power of 2", MsgIcon::Information,
                          "Height must be a power of 2"},
                         quiet, errorText);
    if (layout.compression != 0)
        return refuseBmp(
            {"Compressed BMPs are not supported", MsgIcon::Warning, "Compressed BMP not supported"},
            quiet, errorText);
    // The headers passed; the file must also hold what they declare, or the loader would refuse
    // it or leave pixels unread.
    const QString problem = bmpLayoutProblem(layout);
    if (!problem.isEmpty())
        return refuseBmp({"The BMP file is damaged or incomplete", MsgIcon::Warning, "Damaged BMP"},
                         quiet, errorText, problem);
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
    // The check leaves little the loader can refuse; what it does refuse is reported like a
    // refusal of the check, so that one bad file does not end a batch run.
    if (!LoadBmpImage(fileName, image, reason)) {
        if (quiet)
            errorText = reason;
        else
            showMessage(reason, QStringLiteral("Error"), MsgIcon::Warning);
        return false;
    }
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
