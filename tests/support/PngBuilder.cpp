/*
 * Builds PNG test files chunk by chunk. pngBytes writes the signature, then IHDR, an optional
 * PLTE, one IDAT and IEND, each with its length and CRC; the IDAT holds either the fields' pixels
 * compressed here or data the caller supplies. deflatedZeros builds a very long zlib stream from a
 * few repeated blocks. The remaining functions fill in fields for pattern, RGBA and oversized
 * images.
 */
#include "PngBuilder.h"

#include "FileBuilders.h"

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include <zlib.h>

namespace {

// The bitwise CRC-32 that each PNG chunk carries, taken over the chunk type and its data.
std::uint32_t crc32Of(const QByteArray &bytes)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        c ^= std::uint8_t(byte);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

void chunk(QByteArray &png, const char *type, const QByteArray &data)
{
    char word[4];
    qToBigEndian<std::uint32_t>(std::uint32_t(data.size()), word);
    png.append(word, 4);
    const QByteArray covered = QByteArray(type, 4) + data;
    png += covered;
    qToBigEndian<std::uint32_t>(crc32Of(covered), word);
    png.append(word, 4);
}

int channels(int colorType)
{
    // Samples per pixel for each PNG colour type: 3 for type 2, 2 for type 4, 4 for type 6, and
    // one otherwise.
    switch (colorType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// The pixels as image data: each row after a filter byte of 0, pass by pass when interlaced.
QByteArray compressedRows(const PngFields &fields)
{
    // Bytes per row, rounded up: a width of 3 in colour type 6 at depth 8 gives (3 * 4 * 8 + 7) /
    // 8 = 12.
    const int rowBytes = (fields.width * channels(fields.colorType) * fields.bitDepth + 7) / 8;
    QByteArray rows;
    if (!fields.interlaced) {
        for (int y = 0; y < fields.height; ++y)
            rows += '\0' + fields.pixels.mid(qsizetype(y) * rowBytes, rowBytes);
    } else {
        const int pixelBytes = channels(fields.colorType) * fields.bitDepth / 8;
        // Interlaced rows are cut pixel by pixel, so depths below a whole byte per pixel are not
        // built and stop the run.
        if (pixelBytes * 8 != channels(fields.colorType) * fields.bitDepth)
            std::abort();
        // Adam7: each pass's rows, each after its filter byte.
        const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto &pass : passes) {
            for (int y = pass[1]; y < fields.height; y += pass[3]) {
                // A pass whose first column lies past the width has no pixels, so all its rows are
                // left out.
                if (pass[0] >= fields.width)
                    break;
                rows += '\0';
                for (int x = pass[0]; x < fields.width; x += pass[2])
                    rows += fields.pixels.mid(qsizetype(y) * rowBytes + x * pixelBytes, pixelBytes);
            }
        }
    }
    QByteArray data = qCompress(rows);
    // qCompress puts a four-byte length before the zlib stream; dropping it leaves the bare
    // stream.
    data.remove(0, 4);
    return data;
}

} // namespace

QByteArray pngBytes(const PngFields &fields)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<std::uint32_t>(std::uint32_t(fields.width), header.data());
    qToBigEndian<std::uint32_t>(std::uint32_t(fields.height), header.data() + 4);
    header[8] = char(fields.bitDepth);
    header[9] = char(fields.colorType);
    header[12] = char(fields.interlaced ? 1 : 0);
    chunk(png, "IHDR", header);
    if (!fields.palette.isEmpty()) {
        QByteArray palette;
        for (const QRgb entry : fields.palette)
            palette.append(char(qRed(entry)))
                .append(char(qGreen(entry)))
                .append(char(qBlue(entry)));
        chunk(png, "PLTE", palette);
    }
    // The rows only when they are the data: a header of hostile sizes comes with data of its own.
    QByteArray data = fields.imageData.isEmpty() ? compressedRows(fields) : fields.imageData;
    chunk(png, "IDAT", data);
    chunk(png, "IEND", {});
    return png;
}

QByteArray deflatedZeros(qint64 count)
{
    // count must be at least one block, and no more than 0xFFFF beyond a whole number of blocks,
    // or the check on rest aborts.
    constexpr qint64 Block = 1 << 20;
    const QByteArray zeros(Block, '\0');
    z_stream stream {};
    deflateInit(&stream, 9);
    // Deflates one block of zeros and ends it at a full flush, which forgets the history.
    const auto block = [&] {
        QByteArray out(Block / 100, '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(Block);
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        // Aborts unless all the zeros were taken in and the output buffer still had room, which
        // shows no output was left waiting.
        if (deflate(&stream, Z_FULL_FLUSH) != Z_OK || stream.avail_in != 0 || stream.avail_out == 0)
            std::abort();
        out.truncate(out.size() - qsizetype(stream.avail_out));
        return out;
    };
    QByteArray result = block(); // with the stream's header
    const QByteArray repeated = block();
    // A full flush forgets the history, so every later block compresses to the same bytes; the
    // third block must match the second, and the loop below relies on that.
    if (block() != repeated)
        std::abort();
    deflateEnd(&stream);
    const qint64 blocks = count / Block;
    result.reserve(qsizetype(blocks * repeated.size() + 16));
    // The loop starts at 1 because the first block, the one that carries the stream header,
    // already holds a block of zeros.
    for (qint64 i = 1; i < blocks; ++i)
        result += repeated;
    // The rest of the zeros as one stored block, final, then the Adler-32 of all of them: for
    // zeros its low half stays 1 and its high half counts them.
    const qint64 rest = count - std::max<qint64>(blocks, 1) * Block;
    if (rest < 0 || rest > 0xFFFF)
        std::abort();
    // After the full flush the output is byte-aligned, so a stored block can follow: a header byte
    // with the final bit set, then the length, low byte first, and its complement.
    result += char(1);
    result += char(rest & 0xFF);
    result += char(rest >> 8);
    result += char(~rest & 0xFF);
    result += char((~rest >> 8) & 0xFF);
    result += QByteArray(qsizetype(rest), '\0');
    char adler[4];
    // For zeros, s1 stays 1 and s2 grows by 1 per byte. For example, 3 * 2^20 + 100 zeros give s2
    // = 3145828 mod 65521 = 820.
    qToBigEndian<std::uint32_t>(std::uint32_t((count % 65521) << 16 | 1), adler);
    result.append(adler, 4);
    return result;
}

QByteArray patternPng(int width, int height, int seed)
{
    PngFields fields;
    fields.width = width;
    fields.height = height;
    for (int i = 0; i < 256; ++i)
        fields.palette << qRgb(i, 255 - i, i / 2);
    fields.pixels = patternLevel(width, height, seed);
    return pngBytes(fields);
}

QByteArray rgbaPng(int width, int height, const QList<QRgb> &pixels)
{
    PngFields fields;
    fields.width = width;
    fields.height = height;
    fields.colorType = 6;
    for (const QRgb p : pixels)
        fields.pixels.append(char(qRed(p)))
            .append(char(qGreen(p)))
            .append(char(qBlue(p)))
            .append(char(qAlpha(p)));
    return pngBytes(fields);
}

QByteArray hugePng(int colorType)
{
    PngFields fields;
    fields.width = fields.height = 0x7fffffff;
    fields.colorType = colorType;
    if (colorType == 3)
        fields.palette = {qRgb(1, 2, 3)};
    // This data does not fill the size the header declares: 20 KiB of zeros against a width and
    // height of 0x7fffffff.
    fields.imageData = qCompress(QByteArray(20 * 1024, '\0')).mid(4); // less its length
    return pngBytes(fields);
}
