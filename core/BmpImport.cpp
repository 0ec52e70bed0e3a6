// BMP and PNG import: the header check of the accepted 256-colour subset, and loading an image
// into a cel level, resized and mapped onto a colour map when the import options ask for it. The
// subset is described in docs/formats/cws.md.

#include "Procs.h"
#include "ImageMessages_p.h"
#include "Procs_p.h"
#include "FileNames.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>

using namespace ProcsInternal;

namespace {

constexpr int MaxBmpSide = 1024;

bool isBmpSide(qint64 side)
{
    return side >= 1 && side <= MaxBmpSide && (side & (side - 1)) == 0;
}

TFileError refusal(TFileErrorCode code, qint64 width = 0, qint64 height = 0)
{
    TFileError error;
    error.Code = code;
    error.Width = width;
    error.Height = height;
    return error;
}

TFileError refusal(TFileErrorCode code, const QString &reason)
{
    TFileError error;
    error.Code = code;
    error.Reason = reason;
    return error;
}

// The side checks: a side that is no valid cel side is refused, unless the options resize it;
// one that no option takes is refused as too large.
TFileError checkSides(qint64 width, qint64 height, const TImportOptions &options)
{
    if (!sideProblem(width, height).isEmpty())
        return refusal(TFileErrorCode::ImageTooLarge, width, height);
    const auto fits = [&options](qint64 side) {
        return isBmpSide(side) || (options.Resize && side >= 1 && side <= MaxResizeSide);
    };
    if (!fits(width))
        return refusal(TFileErrorCode::ImageWidth, width, height);
    if (!fits(height))
        return refusal(TFileErrorCode::ImageHeight, width, height);
    return {};
}

bool isTrueColorBmp(const BmpLayout &layout)
{
    return layout.planes != 1 || layout.bitsPerPixel != 8;
}

// Sides an image that is read may have.
bool sidesKnown(qint64 width, qint64 height)
{
    return width >= 1 && height >= 1 && width <= MaxImageSide && height <= MaxImageSide;
}

// The checks of a PNG, in the order of a BMP's.
TFileError checkPng(const QByteArray &bytes, const TImportOptions &options)
{
    PngLayout layout;
    QString problem = readPngLayout(bytes, layout);
    if (!problem.isEmpty())
        return refusal(TFileErrorCode::PngDamaged, problem);
    if (!layout.indexed8() && !options.Quantize)
        return refusal(TFileErrorCode::ImageNotIndexed, layout.kind());
    TFileError sides = checkSides(layout.width, layout.height, options);
    if (sides.isError())
        return sides;
    problem = pngChunkProblem(bytes, layout);
    if (!problem.isEmpty())
        return refusal(TFileErrorCode::PngDamaged, problem);
    return {};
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

// Whether the headers describe a true-colour image (or one of fewer than 8 bits); with
// `wholeFile`, also whether the file holds what they declare. A file that passed the import
// checks needs only its headers looked at again: its image data is not inflated twice.
bool isTrueColorImage(const QString &fileName, const QByteArray &bytes, bool wholeFile)
{
    if (IsPngName(fileName)) {
        PngLayout layout;
        return readPngLayout(bytes, layout).isEmpty() && !layout.indexed8()
            && (!wholeFile || pngChunkProblem(bytes, layout).isEmpty());
    }
    BmpLayout layout;
    return readBmpLayout(bytes, layout) && isTrueColorBmp(layout)
        && (!wholeFile || trueColorBmpProblem(layout).isEmpty());
}

// CheckBmp on the file's bytes.
TFileError checkImage(const QString &fileName, const QByteArray &bytes,
                      const TImportOptions &options)
{
    if (IsPngName(fileName))
        return checkPng(bytes, options);
    // A file shorter than its headers is no 256-colour BMP; bytes past its end are never used.
    BmpLayout layout;
    if (!readBmpLayout(bytes, layout)) {
        TFileError error = refusal(TFileErrorCode::ImageNotIndexed);
        error.Size = bytes.size();
        return error;
    }
    const bool trueColor = isTrueColorBmp(layout);
    if (trueColor && !options.Quantize) {
        TFileError error = refusal(TFileErrorCode::ImageNotIndexed);
        error.Found = layout.bitsPerPixel;
        error.Other = layout.planes;
        return error;
    }
    TFileError sides = checkSides(layout.width, layout.height, options);
    if (sides.isError())
        return sides;
    const bool bitFields
        = layout.compression == 3 && (layout.bitsPerPixel == 16 || layout.bitsPerPixel == 32);
    if (layout.compression != 0 && !(trueColor && bitFields)) {
        TFileError error = refusal(TFileErrorCode::ImageCompressed);
        error.Found = layout.compression;
        return error;
    }
    // The headers passed; the file must also hold what they declare, or the loader would refuse
    // it or leave pixels unread.
    const QString problem = trueColor ? trueColorBmpProblem(layout) : bmpLayoutProblem(layout);
    if (!problem.isEmpty())
        return refusal(TFileErrorCode::BmpDamaged, problem);
    return {};
}

// Reads the file whole into `bytes` and checks it; the error names the file.
TFileError readAndCheck(const QString &fileName, QByteArray &bytes, const TImportOptions &options)
{
    QString reason;
    TFileError error = readImageFile(fileName, bytes, reason) == BmpOpen::Ok
        ? checkImage(fileName, bytes, options)
        : refusal(TFileErrorCode::ImageOpenFailed, reason);
    error.FileName = fileName;
    return error;
}

// Loads a file that passed the checks with these options into a cel image, from its bytes.
bool loadImage(const QString &fileName, const QByteArray &bytes, const TImportOptions &options,
               const TColorMap &colorMap, QImage &image, TImportReport &report, QString &reason)
{
    const QString name = QDir::toNativeSeparators(fileName);
    if (!isTrueColorImage(fileName, bytes, false)) {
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

TReadResult CheckBmp(const QString &fileName)
{
    return CheckBmp(fileName, TImportOptions {});
}

TReadResult CheckBmp(const QString &fileName, const TImportOptions &options)
{
    QByteArray bytes;
    return readAndCheck(fileName, bytes, options);
}

bool IsTrueColorImageFile(const QString &fileName)
{
    QByteArray bytes;
    QString reason;
    return readImageFile(fileName, bytes, reason) == BmpOpen::Ok
        && isTrueColorImage(fileName, bytes, true);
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

TReadResult LoadCelBmp(TTexture &texture, const QString &fileName, int cel, int level)
{
    return LoadCelBmp(texture, fileName, cel, level, AutoColor);
}

TReadResult LoadCelBmp(TTexture &texture, const QString &fileName, int cel, int level,
                       bool autoColor)
{
    return LoadCelBmp(texture, fileName, cel, level, autoColor, TImportOptions {}, TColorMap {});
}

TReadResult LoadCelBmp(TTexture &texture, const QString &fileName, int cel, int level,
                       bool autoColor, const TImportOptions &options, const TColorMap &colorMap,
                       TImportReport *report)
{
    // The file is read once; the checks and the decoder take the same bytes.
    QByteArray bytes;
    TFileError error = readAndCheck(fileName, bytes, options);
    if (error.isError())
        return error;
    QImage &slot = texture.cel(cel).level(level);
    slot = QImage();
    QImage image;
    TImportReport done;
    // The check leaves little the loader can refuse; what it does refuse is reported like a
    // refusal of the check, so that one bad file does not end a batch run.
    if (!loadImage(fileName, bytes, options, colorMap, image, done, error.Reason)) {
        error.Code = TFileErrorCode::ImageUnreadable;
        return error;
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
    return {};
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
