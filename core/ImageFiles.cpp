// Image files: loading a BMP (or PNG) as a cel image, saving a rendered image through Qt's
// image I/O. An 8-bit BMP is decoded here, only after its headers were checked against the
// file's bytes, so a lying header can neither reach past the file nor leave pixels
// uninitialised; every other image goes to Qt's readers.

#include "Procs.h"
#include "Procs_p.h"
#include "FileNames.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QtEndian>

#include <cstring>
#include <limits>

using namespace ProcsInternal;

namespace ProcsInternal {

namespace {

constexpr qint64 FileHeaderSize = 14;
constexpr int PaletteEntrySize = 4; // blue, green, red, 0
constexpr int MaxPaletteColors = 256;

// Information headers whose first 40 bytes Qt reads as Windows' BITMAPINFOHEADER, with the
// palette right after the whole header.
bool isSupportedHeaderSize(std::uint32_t size)
{
    return size == 40 || size == 64 || size == 108 || size == 124;
}

} // namespace

QString sideProblem(qint64 width, qint64 height)
{
    if (width <= MaxImageSide && height <= MaxImageSide)
        return {};
    return QStringLiteral("it is %1 x %2 pixels, more than %3 on a side")
        .arg(width)
        .arg(height)
        .arg(MaxImageSide);
}

bool readBmpLayout(const QByteArray &bytes, BmpLayout &layout)
{
    if (bytes.size() < BmpHeadersSize)
        return false;
    const char *const header = bytes.constData();
    layout.marked = header[0] == 'B' && header[1] == 'M';
    layout.pixelOffset = qFromLittleEndian<std::uint32_t>(header + 10);
    layout.headerSize = qFromLittleEndian<std::uint32_t>(header + 14);
    layout.width = qFromLittleEndian<std::int32_t>(header + 18);
    layout.height = qFromLittleEndian<std::int32_t>(header + 22);
    layout.planes = qFromLittleEndian<std::uint16_t>(header + 26);
    layout.bitsPerPixel = qFromLittleEndian<std::uint16_t>(header + 28);
    layout.compression = qFromLittleEndian<std::int32_t>(header + 30);
    layout.colorsUsed = qFromLittleEndian<std::uint32_t>(header + 46);
    layout.fileSize = bytes.size();
    return true;
}

namespace {

// The mark and the information header every BMP reader here starts from.
QString bmpHeadersProblem(const BmpLayout &layout)
{
    if (!layout.marked)
        return QStringLiteral("it does not begin with the BM mark");
    if (!isSupportedHeaderSize(layout.headerSize))
        return QStringLiteral("its information header of %1 bytes is not supported")
            .arg(layout.headerSize);
    return {};
}

// Whether the file holds the palette of `colors` entries and the rows of `bits`-bit pixels its
// headers declare. Qt reads the palette right after the headers, then the rows from the pixel
// offset or, when the offset points back into the palette, from the end of the palette.
QString bmpExtentProblem(const BmpLayout &layout, qint64 colors, int bits)
{
    const qint64 paletteEnd = FileHeaderSize + layout.headerSize + colors * PaletteEntrySize;
    const qint64 pixelStart = std::max<qint64>(layout.pixelOffset, paletteEnd);
    const qint64 rowSize = (qint64(layout.width) * bits + 31) / 32 * 4;
    // Sides from hostile headers could make the product overflow.
    if (rowSize > 0 && layout.rows() > (std::numeric_limits<qint64>::max() - pixelStart) / rowSize)
        return QStringLiteral("its headers declare more bytes than any file holds");
    const qint64 end = pixelStart + rowSize * layout.rows();
    if (end > layout.fileSize)
        return QStringLiteral("the file ends after %1 of the %2 bytes its headers declare")
            .arg(layout.fileSize)
            .arg(end);
    return {};
}

} // namespace

QString bmpLayoutProblem(const BmpLayout &layout)
{
    if (const QString problem = bmpHeadersProblem(layout); !problem.isEmpty())
        return problem;
    if (layout.planes != 1 || layout.bitsPerPixel != 8)
        return QStringLiteral("it is not a 256-colour BMP");
    if (layout.compression != 0)
        return QStringLiteral("it is compressed");
    if (layout.width < 1 || layout.rows() < 1)
        return QStringLiteral("it is %1 x %2 pixels").arg(layout.width).arg(layout.height);
    if (const QString problem = sideProblem(layout.width, layout.rows()); !problem.isEmpty())
        return problem;
    if (layout.colorsUsed > MaxPaletteColors)
        return QStringLiteral("it declares %1 palette colours, more than 256")
            .arg(layout.colorsUsed);
    return bmpExtentProblem(layout, layout.colorsUsed ? layout.colorsUsed : MaxPaletteColors, 8);
}

bool decodeBmp(const QString &fileName, const QByteArray &bytes, const BmpLayout &layout,
               QImage &image, QString &reason)
{
    // Only what bmpLayoutProblem passed comes here: an uncompressed 8-bit BMP whose bytes hold
    // the palette and every row, so each read below lies inside them. Checked again, cheaply,
    // for a caller that did not check.
    const QString problem = bmpLayoutProblem(layout);
    if (!problem.isEmpty() || layout.fileSize != bytes.size()) {
        reason = QStringLiteral("%1 cannot be read as a BMP image (%2).")
                     .arg(QDir::toNativeSeparators(fileName),
                          problem.isEmpty() ? QStringLiteral("its bytes changed") : problem);
        return false;
    }
    QImage decoded(layout.width, int(layout.rows()), QImage::Format_Indexed8);
    if (decoded.isNull()) {
        reason = QStringLiteral("%1 is too large to hold in memory.")
                     .arg(QDir::toNativeSeparators(fileName));
        return false;
    }
    // Read as Qt's reader reads them: the palette right after the headers, blue, green, red
    // and a byte that is not used; the rows from the pixel offset, or from the palette's end
    // when the offset points back into it; bottom row first unless the height is negative.
    const auto *const data = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 colors = layout.colorsUsed ? layout.colorsUsed : MaxPaletteColors;
    const qint64 paletteStart = FileHeaderSize + layout.headerSize;
    QList<QRgb> palette(MaxPaletteColors, qRgb(0, 0, 0));
    QRgb *const entries = palette.data(); // detached once, not at each entry
    for (qint64 i = 0; i < colors; ++i) {
        const uchar *entry = data + paletteStart + i * PaletteEntrySize;
        entries[i] = qRgb(entry[2], entry[1], entry[0]);
    }
    decoded.setColorTable(palette);
    const qint64 pixelStart
        = std::max<qint64>(layout.pixelOffset, paletteStart + colors * PaletteEntrySize);
    const qint64 rowSize = (qint64(layout.width) + 3) / 4 * 4;
    const int rows = int(layout.rows());
    uchar *const bits = decoded.bits();
    const qsizetype line = decoded.bytesPerLine();
    for (int y = 0; y < rows; ++y) {
        const int stored = layout.height < 0 ? y : rows - 1 - y;
        std::memcpy(bits + y * line, data + pixelStart + stored * rowSize,
                    std::size_t(layout.width));
    }
    image = std::move(decoded);
    return true;
}

QImage asCelImage(QImage image)
{
    QList<QRgb> palette = image.colorTable();
    palette.resize(MaxPaletteColors, qRgb(0, 0, 0));
    // The reader may keep an alpha channel in the palette; cel palettes are opaque colours.
    for (QRgb &entry : palette)
        entry = qRgb(qRed(entry), qGreen(entry), qBlue(entry));
    image.setColorTable(palette);
    return image;
}

QString trueColorBmpProblem(const BmpLayout &layout)
{
    if (const QString problem = bmpHeadersProblem(layout); !problem.isEmpty())
        return problem;
    const int bits = layout.bitsPerPixel;
    if (layout.planes != 1 || (bits != 1 && bits != 4 && bits != 16 && bits != 24 && bits != 32))
        return QStringLiteral("it has %1 bits per pixel").arg(bits);
    // Bit fields (3) give the channels' places in 16 and 32-bit pixels; anything else is packed.
    if (layout.compression != 0 && !(layout.compression == 3 && (bits == 16 || bits == 32)))
        return QStringLiteral("it is compressed");
    if (layout.width < 1 || layout.rows() < 1)
        return QStringLiteral("it is %1 x %2 pixels").arg(layout.width).arg(layout.height);
    if (const QString problem = sideProblem(layout.width, layout.rows()); !problem.isEmpty())
        return problem;
    if (bits <= 4 && layout.colorsUsed > (1u << bits))
        return QStringLiteral("it declares %1 palette colours").arg(layout.colorsUsed);
    return bmpExtentProblem(
        layout, bits > 8 ? 0 : (layout.colorsUsed ? layout.colorsUsed : 1 << bits), bits);
}

} // namespace ProcsInternal

namespace ProcsInternal {

namespace {

// checkBmpBytes once the headers are read: the depth, and the palette and rows they declare
// against the file's size.
BmpOpen checkBmpLayout(const QString &name, const BmpLayout &layout, QString &reason)
{
    if (layout.planes != 1 || layout.bitsPerPixel != 8) {
        reason = QStringLiteral("%1 is not a 256-colour BMP with a palette.").arg(name);
        return BmpOpen::Refused;
    }
    const QString problem = bmpLayoutProblem(layout);
    if (!problem.isEmpty()) {
        reason = QStringLiteral("%1 cannot be read as a BMP image (%2).").arg(name, problem);
        return BmpOpen::Refused;
    }
    return BmpOpen::Ok;
}

BmpOpen refuseShortBmp(const QString &name, QString &reason)
{
    reason = QStringLiteral("%1 cannot be read as a BMP image (it is shorter than the BMP "
                            "headers).")
                 .arg(name);
    return BmpOpen::Refused;
}

// Why an image file was not read, naming it.
QString unreadText(const QString &fileName, BmpOpen read, const QString &why)
{
    const QString name = QDir::toNativeSeparators(fileName);
    return read == BmpOpen::CannotOpen
        ? QStringLiteral("%1 cannot be opened (%2).").arg(name, why)
        : QStringLiteral("%1 cannot be read as %2 image (%3).")
              .arg(name, IsPngName(fileName) ? QStringLiteral("a PNG") : QStringLiteral("a BMP"),
                   why);
}

} // namespace

BmpOpen checkBmpBytes(const QString &fileName, const QByteArray &bytes, BmpLayout &layout,
                      QString &reason)
{
    const QString name = QDir::toNativeSeparators(fileName);
    if (!readBmpLayout(bytes, layout))
        return refuseShortBmp(name, reason);
    return checkBmpLayout(name, layout, reason);
}

} // namespace ProcsInternal

namespace ProcsInternal {

BmpOpen openCelImage(const QString &fileName, QByteArray &bytes, CelImageLayout &layout,
                     QString &reason)
{
    QString why;
    const BmpOpen read = readImageFile(fileName, bytes, why);
    if (read != BmpOpen::Ok) {
        reason = unreadText(fileName, read, why);
        return read;
    }
    return checkCelImage(fileName, bytes, layout, reason);
}

BmpOpen peekCelImage(const QString &fileName, CelImageLayout &layout, QString &reason)
{
    // As many bytes as a BMP's headers or a PNG's signature and header chunk take.
    constexpr qint64 HeadBytes = 64;
    QByteArray head;
    qint64 fileSize = 0;
    QString why;
    const BmpOpen read = readImageFile(fileName, head, why, HeadBytes, &fileSize);
    if (read != BmpOpen::Ok) {
        reason = unreadText(fileName, read, why);
        return read;
    }
    const QString name = QDir::toNativeSeparators(fileName);
    layout.png = IsPngName(fileName);
    if (layout.png) {
        PngLayout &png = layout.pngLayout;
        QString problem = readPngLayout(head, png);
        png.fileSize = fileSize;
        if (problem.isEmpty() && !png.indexed8())
            problem = QStringLiteral("it is %1, not an 8-bit palette PNG").arg(png.kind());
        // Its chunks are not read here, so its sides are checked here.
        if (problem.isEmpty())
            problem = sideProblem(png.width, png.height);
        if (!problem.isEmpty()) {
            reason = QStringLiteral("%1 cannot be read as a PNG image (%2).").arg(name, problem);
            return BmpOpen::Refused;
        }
        return BmpOpen::Ok;
    }
    if (!readBmpLayout(head, layout.bmp))
        return refuseShortBmp(name, reason);
    layout.bmp.fileSize = fileSize;
    return checkBmpLayout(name, layout.bmp, reason);
}

BmpOpen checkCelImage(const QString &fileName, const QByteArray &bytes, CelImageLayout &layout,
                      QString &reason)
{
    layout.png = IsPngName(fileName);
    return layout.png ? checkPngBytes(fileName, bytes, layout.pngLayout, reason)
                      : checkBmpBytes(fileName, bytes, layout.bmp, reason);
}

bool decodeCelImage(const QString &fileName, const QByteArray &bytes, const CelImageLayout &layout,
                    QImage &image, QString &reason)
{
    return layout.png ? decodePng(fileName, bytes, layout.pngLayout, image, reason)
                      : decodeBmp(fileName, bytes, layout.bmp, image, reason);
}

} // namespace ProcsInternal

bool IsPngName(const QString &fileName)
{
    return KindOf(fileName) == TFileKind::Png;
}

QString ImageExtension(TImageFormat format)
{
    return format == TImageFormat::Png ? QStringLiteral(".png") : QStringLiteral(".bmp");
}

QByteArray PngFileBytes(const QImage &image, QString &problem)
{
    if (image.format() == QImage::Format_Indexed8 && image.colorCount() > 0)
        return indexedPngBytes(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(withFixedResolution(image))) {
        problem = writer.errorString();
        return {};
    }
    return bytes;
}

bool LoadBmpImage(const QString &fileName, QImage &image, QString &reason)
{
    QByteArray bytes;
    CelImageLayout layout;
    return openCelImage(fileName, bytes, layout, reason) == BmpOpen::Ok
        && decodeCelImage(fileName, bytes, layout, image, reason);
}

bool WriteCelImage(const QImage &image, const QString &fileName, bool noPrompt,
                   TRunContext &context)
{
    if (!noPrompt && FileExists(fileName) && !askOverwrite(fileName, context))
        return false;
    SaveImageFile(image, fileName, context);
    return true;
}

void SaveImageFile(const QImage &image, const QString &fileName, TRunContext &context)
{
    const std::unique_ptr<TOutputFile> file = context.createFile(fileName);
    openForWriting(*file);
    writeImageOrThrow(*file, image);
    commitOrThrow(*file);
}
