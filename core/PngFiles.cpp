// PNG files: the header and chunk checks made before Qt's reader sees a file, and decoding an
// 8-bit palette PNG into a cel image. Every chunk is walked and its CRC checked first, so that a
// truncated or damaged file is refused with a reason instead of half decoded.

#include "Procs.h"
#include "ImageMessages_p.h"
#include "Procs_p.h"
#include "FileNames.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace ProcsInternal {

namespace {

constexpr char PngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr qint64 SignatureSize = 8;
constexpr qint64 IhdrDataSize = 13;
constexpr qint64 ChunkFrame = 12; // length, type and CRC around the data
constexpr std::uint32_t MaxChunkLength = 0x7FFFFFFF;

std::uint32_t crcOf(const char *bytes, qsizetype size)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i)
        c = table[(c ^ std::uint8_t(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t crcOf(const QByteArray &bytes)
{
    return crcOf(bytes.constData(), bytes.size());
}

// The bit depths each colour type allows.
bool validDepth(std::uint8_t colorType, std::uint8_t depth)
{
    switch (colorType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}

void appendChunk(QByteArray &png, const char *type, const QByteArray &data)
{
    char length[4];
    qToBigEndian<std::uint32_t>(std::uint32_t(data.size()), length);
    png.append(length, 4);
    const QByteArray covered = QByteArray(type, 4) + data;
    png += covered;
    char crc[4];
    qToBigEndian<std::uint32_t>(crcOf(covered), crc);
    png.append(crc, 4);
}

// The bytes the image data of this header inflates to: every row after its filter byte, pass
// by pass when the image is interlaced. -1 for sides above MaxImageSide, which are not read;
// within them the largest (4096 x 4096 at 64 bits a pixel) is 128 MiB and some rows.
qint64 imageDataSize(const PngLayout &layout)
{
    if (layout.width < 1 || layout.height < 1 || layout.width > MaxImageSide
        || layout.height > MaxImageSide)
        return -1;
    int channels = 1;
    if (layout.colorType == 2)
        channels = 3;
    else if (layout.colorType == 4)
        channels = 2;
    else if (layout.colorType == 6)
        channels = 4;
    const qint64 bitsPerPixel = qint64(channels) * layout.bitDepth;
    const auto rowsOf = [&](qint64 width, qint64 height) {
        return width == 0 || height == 0 ? 0 : height * (1 + (width * bitsPerPixel + 7) / 8);
    };
    if (layout.interlace == 0)
        return rowsOf(layout.width, layout.height);
    // Adam7: where each pass starts and how far apart its pixels lie.
    struct Pass
    {
        int x, y, dx, dy;
    };
    constexpr Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    qint64 size = 0;
    for (const Pass &pass : passes) {
        const qint64 width = std::max<qint64>(0, (layout.width - pass.x + pass.dx - 1) / pass.dx);
        const qint64 height
            = std::max<qint64>(0, (layout.height - pass.y + pass.dy - 1) / pass.dy);
        size += rowsOf(width, height);
    }
    return size;
}

// The data of the image data chunks, in their order: one compressed stream.
using DataParts = std::vector<std::pair<const char *, std::uint32_t>>;

// Inflates the image data no further than one byte past what the header declares, so that a
// small file cannot make the decoder inflate without end; empty when it holds exactly that.
// zlib is never told of more room than the buffer has.
QString imageDataProblem(const DataParts &parts, const PngLayout &layout, qint64 *inflated)
{
    const qint64 declared = imageDataSize(layout);
    if (declared < 0)
        return sideProblem(layout.width, layout.height);
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return QStringLiteral("there is no memory to inflate its image data");
    std::array<unsigned char, 16 * 1024> out;
    qint64 total = 0;
    int result = Z_OK;
    for (const auto &[data, size] : parts) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data)); // only read
        stream.avail_in = size;
        while (stream.avail_in > 0 && result == Z_OK && total <= declared) {
            // At most the buffer, and no more than one byte past the declared size in all.
            const qint64 room = std::min<qint64>(qint64(out.size()), declared + 1 - total);
            stream.next_out = out.data();
            stream.avail_out = uInt(room);
            result = inflate(&stream, Z_NO_FLUSH);
            total += qint64(stream.next_out - out.data());
        }
        if (result != Z_OK || total > declared)
            break;
    }
    inflateEnd(&stream);
    if (inflated)
        *inflated = total;
    if (total > declared)
        return QStringLiteral("its image data inflates to more than the %1 bytes its header "
                              "declares")
            .arg(declared);
    if (result != Z_OK && result != Z_STREAM_END)
        return QStringLiteral("its image data is damaged");
    if (total < declared)
        return QStringLiteral("its image data inflates to %1 of the %2 bytes its header declares")
            .arg(total)
            .arg(declared);
    return {};
}

} // namespace

QByteArray indexedPngBytes(const QImage &image)
{
    QByteArray header(13, '\0');
    qToBigEndian<std::uint32_t>(std::uint32_t(image.width()), header.data());
    qToBigEndian<std::uint32_t>(std::uint32_t(image.height()), header.data() + 4);
    header[8] = 8; // bits per index
    header[9] = 3; // palette
    QByteArray palette;
    for (const QRgb entry : image.colorTable()) {
        palette += char(qRed(entry));
        palette += char(qGreen(entry));
        palette += char(qBlue(entry));
    }
    // Each row after a filter byte of 0 (none).
    QByteArray rows;
    rows.reserve(qsizetype(image.width() + 1) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        rows += '\0';
        rows.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width());
    }
    QByteArray data = qCompress(rows, 9);
    data.remove(0, 4); // qCompress puts the length before the zlib stream
    QByteArray png(PngSignature, SignatureSize);
    appendChunk(png, "IHDR", header);
    if (!palette.isEmpty())
        appendChunk(png, "PLTE", palette);
    appendChunk(png, "IDAT", data);
    appendChunk(png, "IEND", {});
    return png;
}

QString PngLayout::kind() const
{
    switch (colorType) {
    case 0:
        return QStringLiteral("a %1-bit grey PNG").arg(bitDepth);
    case 2:
        return QStringLiteral("a true-colour PNG (%1 bits per channel)").arg(bitDepth);
    case 3:
        return QStringLiteral("a %1-bit palette PNG").arg(bitDepth);
    case 4:
        return QStringLiteral("a %1-bit grey PNG with alpha").arg(bitDepth);
    default:
        return QStringLiteral("a true-colour PNG with alpha (%1 bits per channel)").arg(bitDepth);
    }
}

QString readPngLayout(const QByteArray &bytes, PngLayout &layout)
{
    layout.fileSize = bytes.size();
    constexpr qint64 HeadSize = SignatureSize + 8 + IhdrDataSize;
    const char *const head = bytes.constData();
    const qint64 got = std::min<qint64>(bytes.size(), HeadSize);
    if (got < SignatureSize || std::memcmp(head, PngSignature, SignatureSize) != 0)
        return QStringLiteral("it does not begin with the PNG signature");
    if (got < HeadSize)
        return QStringLiteral("the file ends inside its header");
    if (qFromBigEndian<std::uint32_t>(head + 8) != IhdrDataSize
        || std::memcmp(head + 12, "IHDR", 4) != 0)
        return QStringLiteral("it does not begin with a header chunk (IHDR)");
    const char *ihdr = head + 16;
    layout.width = qFromBigEndian<std::uint32_t>(ihdr);
    layout.height = qFromBigEndian<std::uint32_t>(ihdr + 4);
    layout.bitDepth = std::uint8_t(ihdr[8]);
    layout.colorType = std::uint8_t(ihdr[9]);
    layout.interlace = std::uint8_t(ihdr[12]);
    if (layout.width < 1 || layout.height < 1 || layout.width > MaxChunkLength
        || layout.height > MaxChunkLength)
        return QStringLiteral("its header gives a size of %1 x %2 pixels")
            .arg(layout.width)
            .arg(layout.height);
    if (!validDepth(layout.colorType, layout.bitDepth) || ihdr[10] != 0 || ihdr[11] != 0
        || layout.interlace > 1)
        return QStringLiteral("its header describes no PNG image (colour type %1, bit depth %2)")
            .arg(layout.colorType)
            .arg(layout.bitDepth);
    return {};
}

QString pngChunkProblem(const QByteArray &bytes, const PngLayout &layout, qint64 *inflated)
{
    // The sides bound every size worked out below; larger images are not read at all.
    if (const QString problem = sideProblem(layout.width, layout.height); !problem.isEmpty())
        return problem;
    qint64 at = SignatureSize;
    bool palette = false;
    DataParts data;
    for (;;) {
        if (at + 8 > bytes.size())
            return QStringLiteral("the file ends after %1 bytes, before its end chunk (IEND)")
                .arg(layout.fileSize);
        const char *const frame = bytes.constData() + at;
        const std::uint32_t length = qFromBigEndian<std::uint32_t>(frame);
        const QByteArray type(frame + 4, 4);
        if (length > MaxChunkLength)
            return QStringLiteral("its chunk at byte %1 declares %2 bytes").arg(at).arg(length);
        if (at + ChunkFrame + qint64(length) > bytes.size())
            return QStringLiteral("the file ends after %1 bytes, inside its %2 chunk")
                .arg(QString::number(layout.fileSize), DisplayFileName(QString::fromLatin1(type)));
        // The CRC covers the type and the data.
        const char *const crc = frame + 8 + length;
        if (crcOf(frame + 4, 4 + qsizetype(length)) != qFromBigEndian<std::uint32_t>(crc))
            return QStringLiteral("its %1 chunk at byte %2 is damaged (its CRC does not match)")
                .arg(DisplayFileName(QString::fromLatin1(type)), QString::number(at));
        if (type == "PLTE") {
            if (length % 3 != 0 || length == 0 || length > 256 * 3)
                return QStringLiteral("its palette chunk holds %1 bytes, not 1 to 256 colours")
                    .arg(length);
            palette = true;
        } else if (type == "IDAT") {
            data.emplace_back(frame + 8, length);
        } else if (type == "IEND") {
            break;
        }
        at += ChunkFrame + length;
    }
    if (layout.colorType == 3 && !palette)
        return QStringLiteral("it has no palette chunk (PLTE)");
    if (data.empty())
        return QStringLiteral("it has no image data (IDAT)");
    return imageDataProblem(data, layout, inflated);
}

BmpOpen checkPngBytes(const QString &fileName, const QByteArray &bytes, PngLayout &layout,
                      QString &reason)
{
    const QString name = QDir::toNativeSeparators(fileName);
    QString problem = readPngLayout(bytes, layout);
    if (problem.isEmpty() && !layout.indexed8())
        problem = QStringLiteral("it is %1, not an 8-bit palette PNG").arg(layout.kind());
    if (problem.isEmpty())
        problem = pngChunkProblem(bytes, layout);
    if (!problem.isEmpty()) {
        reason = QStringLiteral("%1 cannot be read as a PNG image (%2).").arg(name, problem);
        return BmpOpen::Refused;
    }
    return BmpOpen::Ok;
}

bool decodePng(const QString &fileName, const QByteArray &bytes, const PngLayout &layout,
               QImage &image, QString &reason)
{
    const QString name = QDir::toNativeSeparators(fileName);
    QImage decoded;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    ImageMessageScope decoderMessages(true);
    if (!reader.read(&decoded)) {
        reason = QStringLiteral("%1 cannot be read as a PNG image (%2).")
                     .arg(name, decoderMessages.folded(reader.errorString()));
        return false;
    }
    if (decoded.format() != QImage::Format_Indexed8 || decoded.colorCount() < 1
        || decoded.colorCount() > 256 || qint64(decoded.width()) != layout.width
        || qint64(decoded.height()) != layout.height) {
        reason = QStringLiteral("%1 is not an 8-bit PNG with a palette.").arg(name);
        return false;
    }
    image = asCelImage(std::move(decoded));
    return true;
}

} // namespace ProcsInternal
