// BMP and PNG import: the header check of the accepted 256-colour subset, and loading an image
// into a cel level, resized and mapped onto a colour map when the import options ask for it. The
// subset is described in docs/formats/cws.md.

#include "Procs.h"
#include "ImageMessages_p.h"
#include "Procs_p.h"
#include "_strings.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>

#include <climits>

using namespace ProcsInternal;

namespace {

constexpr int MaxBmpSide = 1024;

bool isBmpSide(qint64 side)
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

const BmpRefusal NotIndexed {"Not a 256 colors BMP", MsgIcon::Warning, "Not a 256 colors BMP"};
const BmpRefusal BadWidth {"The BMP width must be a power of 2", MsgIcon::Information,
                           "Width must be a power of 2"};
const BmpRefusal BadHeight {"The BMP height must be a power of 2", MsgIcon::Information,
                            "Height must be a power of 2"};
const BmpRefusal Compressed {"Compressed BMPs are not supported", MsgIcon::Warning,
                             "Compressed BMP not supported"};
const BmpRefusal DamagedBmp {"The BMP file is damaged or incomplete", MsgIcon::Warning,
                             "Damaged BMP"};
const BmpRefusal DamagedPng {"The PNG file is damaged or incomplete", MsgIcon::Warning,
                             "Damaged PNG"};

bool sidesKnown(qint64 width, qint64 height)
{
    return width >= 1 && height >= 1 && width <= INT_MAX && height <= INT_MAX;
}

// The image's size and, when it has one, the nearest a cel may have.
QString sizeDetail(qint64 width, qint64 height)
{
    if (height < 0)
        return QStringLiteral("it is stored top-down (a height of %1)").arg(height);
    const QString size = QStringLiteral("it is %1 x %2 pixels").arg(width).arg(height);
    if (!sidesKnown(width, height))
        return size;
    return size
        + QStringLiteral("; the nearest valid size is %1 x %2")
              .arg(NearestImageSide(int(width)))
              .arg(NearestImageSide(int(height)));
}

// The side checks: a side that is no valid cel side is refused, unless the options resize it.
bool checkSides(qint64 width, qint64 height, const TImportOptions &options, bool quiet,
                QString &errorText)
{
    const auto fits = [&options](qint64 side) {
        return isBmpSide(side) || (options.Resize && side >= 1 && side <= MaxResizeSide);
    };
    if (!fits(width))
        return refuseBmp(BadWidth, quiet, errorText, sizeDetail(width, height));
    if (!fits(height))
        return refuseBmp(BadHeight, quiet, errorText, sizeDetail(width, height));
    return true;
}

bool isTrueColorBmp(const BmpLayout &layout)
{
    return layout.planes != 1 || layout.bitsPerPixel != 8;
}

// The checks of a PNG, in the order of a BMP's.
bool checkPng(const QByteArray &bytes, bool quiet, QString &errorText,
              const TImportOptions &options)
{
    PngLayout layout;
    QString problem = readPngLayout(bytes, layout);
    if (!problem.isEmpty())
        return refuseBmp(DamagedPng, quiet, errorText, problem);
    if (!layout.indexed8() && !options.Quantize)
        return refuseBmp(NotIndexed, quiet, errorText, QStringLiteral("it is ") + layout.kind());
    if (!checkSides(layout.width, layout.height, options, quiet, errorText))
        return false;
    problem = pngChunkProblem(bytes, layout);
    if (!problem.isEmpty())
        return refuseBmp(DamagedPng, quiet, errorText, problem);
    return true;
}

// Nearest pixel, from the centre of each target pixel: an 8-bit image keeps its indices.
QImage resizeIndexed(const QImage &source, QSize size)
{
    QImage result(size, QImage::Format_Indexed8);
    if (result.isNull())
        return result;
    result.setColorTable(source.colorTable());
    const qint64 sw = source.width();
    const qint64 sh = source.height();
    for (int y = 0; y < size.height(); ++y) {
        const uchar *in = source.constScanLine(int((2 * y + 1) * sh / (2 * size.height())));
        uchar *out = result.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            out[x] = in[(2 * x + 1) * sw / (2 * size.width())];
    }
    return result;
}

QSize nearestSize(QSize size)
{
    return {NearestImageSide(size.width()), NearestImageSide(size.height())};
}

bool isTrueColorImage(const QString &fileName, const QByteArray &bytes)
{
    if (IsPngName(fileName)) {
        PngLayout layout;
        return readPngLayout(bytes, layout).isEmpty() && !layout.indexed8()
            && pngChunkProblem(bytes, layout).isEmpty();
    }
    BmpLayout layout;
    return readBmpLayout(bytes, layout) && isTrueColorBmp(layout)
        && trueColorBmpProblem(layout).isEmpty();
}

// The file could not be read whole: a missing file keeps the plain text; any other reason is
// named after it.
bool refuseUnread(const QString &reason, bool quiet, QString &errorText)
{
    return refuseBmp({"Error while opening file", MsgIcon::Warning, "Error opening file"}, quiet,
                     errorText, reason == NoSuchFile ? QString() : reason);
}

// CheckBmp on the file's bytes.
bool checkImage(const QString &fileName, const QByteArray &bytes, bool quiet, QString &errorText,
                const TImportOptions &options)
{
    if (IsPngName(fileName))
        return checkPng(bytes, quiet, errorText, options);
    // A file shorter than its headers is no 256-colour BMP; bytes past its end are never used.
    BmpLayout layout;
    if (!readBmpLayout(bytes, layout))
        return refuseBmp(NotIndexed, quiet, errorText);
    const bool trueColor = isTrueColorBmp(layout);
    if (trueColor && !options.Quantize)
        return refuseBmp(NotIndexed, quiet, errorText);
    if (!checkSides(layout.width, layout.height, options, quiet, errorText))
        return false;
    const bool bitFields
        = layout.compression == 3 && (layout.bitsPerPixel == 16 || layout.bitsPerPixel == 32);
    if (layout.compression != 0 && !(trueColor && bitFields))
        return refuseBmp(Compressed, quiet, errorText);
    // The headers passed; the file must also hold what they declare, or the loader would refuse
    // it or leave pixels unread.
    const QString problem = trueColor ? trueColorBmpProblem(layout) : bmpLayoutProblem(layout);
    if (!problem.isEmpty())
        return refuseBmp(DamagedBmp, quiet, errorText, problem);
    return true;
}

// Loads a file that passed the checks with these options into a cel image, from its bytes.
bool loadImage(const QString &fileName, const QByteArray &bytes, const TImportOptions &options,
               const TColorMap &colorMap, QImage &image, TImportReport &report, QString &reason)
{
    const QString name = QDir::toNativeSeparators(fileName);
    if (!isTrueColorImage(fileName, bytes)) {
        CelImageLayout layout;
        if (checkCelImage(fileName, bytes, layout, reason) != BmpOpen::Ok
            || !decodeCelImage(fileName, bytes, layout, image, reason))
            return false;
        const QSize target = nearestSize(image.size());
        if (target != image.size()) {
            image = resizeIndexed(image, target);
            report.Resized = true;
        }
    } else {
        QImage decoded;
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, IsPngName(fileName) ? "png" : "bmp");
        QString readError;
        bool read = false;
        {
            // Only the decoding: the scope makes other threads' decoders wait.
            ImageMessageScope decoderMessages(true);
            read = reader.read(&decoded);
            if (!read)
                readError = decoderMessages.folded(reader.errorString());
        }
        if (!read) {
            reason = QStringLiteral("%1 cannot be read as an image (%2).").arg(name, readError);
            return false;
        }
        const QSize target = nearestSize(decoded.size());
        if (target != decoded.size()) {
            decoded = ResizeTrueColor(decoded, target);
            report.Resized = true;
        }
        if (!decoded.isNull())
            image = QuantizeImage(decoded, colorMap, options.Quantizing, report.AnyTransparent);
        report.Mapped = true;
    }
    if (image.isNull()) {
        reason = QStringLiteral("%1 is too large to hold in memory.").arg(name);
        return false;
    }
    return true;
}

} // namespace

int NearestImageSide(int side)
{
    if (side >= MaxBmpSide)
        return MaxBmpSide;
    int lower = 1;
    while (lower * 2 <= side)
        lower *= 2;
    // Nearest in ratio: above lower * sqrt(2) the larger power is nearer.
    return qint64(side) * side > 2 * qint64(lower) * lower ? lower * 2 : lower;
}

bool CheckBmp(const QString &fileName, bool quiet, QString &errorText)
{
    return CheckBmp(fileName, quiet, errorText, TImportOptions {});
}

bool CheckBmp(const QString &fileName, bool quiet, QString &errorText,
              const TImportOptions &options)
{
    QByteArray bytes;
    QString reason;
    if (readImageFile(fileName, bytes, reason) != BmpOpen::Ok)
        return refuseUnread(reason, quiet, errorText);
    return checkImage(fileName, bytes, quiet, errorText, options);
}

bool IsTrueColorImageFile(const QString &fileName)
{
    QByteArray bytes;
    QString reason;
    return readImageFile(fileName, bytes, reason) == BmpOpen::Ok
        && isTrueColorImage(fileName, bytes);
}

QSize CelImageSize(const QString &fileName, const TImportOptions &options)
{
    QByteArray bytes;
    QString reason;
    if (readImageFile(fileName, bytes, reason) != BmpOpen::Ok)
        return {};
    qint64 width = 0;
    qint64 height = 0;
    if (IsPngName(fileName)) {
        PngLayout layout;
        if (!readPngLayout(bytes, layout).isEmpty())
            return {};
        width = layout.width;
        height = layout.height;
    } else {
        BmpLayout layout;
        if (!readBmpLayout(bytes, layout))
            return {};
        width = layout.width;
        height = layout.height;
    }
    if (!sidesKnown(width, height))
        return {};
    const QSize size {int(width), int(height)};
    return options.Resize ? nearestSize(size) : size;
}

bool LoadCelBmp(TTexture &texture, const QString &fileName, int cel, int level, bool quiet,
                QString &errorText)
{
    return LoadCelBmp(texture, fileName, cel, level, quiet, errorText, AutoColor);
}

bool LoadCelBmp(TTexture &texture, const QString &fileName, int cel, int level, bool quiet,
                QString &errorText, bool autoColor)
{
    return LoadCelBmp(texture, fileName, cel, level, quiet, errorText, autoColor, TImportOptions {},
                      TColorMap {});
}

bool LoadCelBmp(TTexture &texture, const QString &fileName, int cel, int level, bool quiet,
                QString &errorText, bool autoColor, const TImportOptions &options,
                const TColorMap &colorMap, TImportReport *report)
{
    // The file is read once; the checks and the decoder take the same bytes.
    QByteArray bytes;
    QString reason;
    if (readImageFile(fileName, bytes, reason) != BmpOpen::Ok)
        return refuseUnread(reason, quiet, errorText);
    if (!checkImage(fileName, bytes, quiet, errorText, options))
        return false;
    QImage &slot = texture.cel(cel).level(level);
    slot = QImage();
    QImage image;
    TImportReport done;
    // The check leaves little the loader can refuse; what it does refuse is reported like a
    // refusal of the check, so that one bad file does not end a batch run.
    if (!loadImage(fileName, bytes, options, colorMap, image, done, reason)) {
        if (quiet)
            errorText = reason;
        else
            showMessage(reason, QStringLiteral("Error"), MsgIcon::Warning);
        return false;
    }
    slot = std::move(image);
    TCel &target = texture.cel(cel);
    target.Color = autoColor && level == 1 ? std::uint8_t(PixelIndexAt(slot, 0, 0)) : 0;
    // A mapped image's indices are the colour map's already: a remap must leave them alone.
    target.OwnPalette = !done.Mapped;
    if (done.AnyTransparent)
        target.Transparent = true;
    if (report)
        *report = done;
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
