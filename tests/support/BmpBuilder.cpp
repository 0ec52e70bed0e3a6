/*
 * Builds BMP test files from a BmpFields description. bmpBytes lays out the file header, the
 * information header, an optional palette and the padded rows. The other functions fill in fields
 * for a pattern image, or take bmpBytes output and overwrite one field or cut bytes off the end.
 */
#include "BmpBuilder.h"

#include "FileBuilders.h"

namespace {

// Only the low 16 bits of v are written, low byte first; higher bits are dropped.
void put16(QByteArray &out, std::uint32_t v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

} // namespace

QByteArray bmpBytes(const BmpFields &fields)
{
    const int bytesPerPixel = fields.bitsPerPixel == 24 ? 3 : 1;
    const int width = fields.width > 0 ? fields.width : 0;
    const int height = fields.height > 0 ? fields.height : -fields.height;
    // Each row is rounded up to whole four-byte words: a width of 5 at 8 bits gives (5 + 3) / 4 *
    // 4 = 8 bytes.
    const int rowSize = (width * bytesPerPixel + 3) / 4 * 4;
    const std::uint32_t paletteSize = fields.bitsPerPixel == 8 ? 4 * fields.palette.size() : 0;
    const std::uint32_t offset = 54 + paletteSize;

    QByteArray out("BM", 2);
    put32(out, offset + rowSize * height);
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, std::uint32_t(fields.width));
    // The height is written as given, so a negative height reaches the file unchanged and the rows
    // below come out top-down.
    put32(out, std::uint32_t(fields.height));
    put16(out, fields.planes);
    put16(out, fields.bitsPerPixel);
    put32(out, std::uint32_t(fields.compression));
    put32(out, rowSize * height);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, fields.bitsPerPixel == 8 ? fields.palette.size() : 0);
    put32(out, 0);
    if (fields.bitsPerPixel == 8) {
        for (QRgb c : fields.palette) {
            out.append(char(qBlue(c)));
            out.append(char(qGreen(c)));
            out.append(char(qRed(c)));
            out.append('\0');
        }
    }
    // Bottom-up unless the height is negative.
    for (int r = 0; r < height; ++r) {
        // With a positive height the first row written is the bottom one, y = height - 1. A pixels
        // array that is too short gives short rows, which resize pads with zeros.
        const int y = fields.height > 0 ? height - 1 - r : r;
        QByteArray row
            = fields.pixels.mid(qsizetype(y) * width * bytesPerPixel, width * bytesPerPixel);
        row.resize(rowSize, '\0');
        out.append(row);
    }
    return out;
}

QByteArray patternBmp(int width, int height, int seed)
{
    BmpFields fields;
    fields.width = width;
    fields.height = height;
    for (int i = 0; i < 256; ++i)
        fields.palette << qRgb(i, 255 - i, i / 2);
    fields.pixels = patternLevel(width, height, seed);
    return bmpBytes(fields);
}

QByteArray withField32(QByteArray bytes, int offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

QByteArray bmpWithPixelOffsetPastTheEnd()
{
    BmpFields fields;
    fields.width = fields.height = 8;
    fields.palette = {qRgb(0x30, 0x20, 0x10)};
    fields.pixels = QByteArray(64, '\x01');
    // Offset 10 is the third 32-bit field after "BM", following the file size and the zero written
    // at offset 6. Here that file is 54 + 4 + 8 * 8 = 122 bytes.
    return withField32(bmpBytes(fields), 10, 0x7FFFFFFF);
}

QByteArray bmpOfHeadersOnly()
{
    BmpFields fields;
    fields.width = fields.height = 1;
    fields.pixels = QByteArray(1, '\0');
    return bmpBytes(fields).left(54);
}
