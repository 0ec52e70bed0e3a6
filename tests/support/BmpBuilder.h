#pragma once

// BMP files for tests, written byte by byte: a 14-byte file header, a 40-byte information header,
// the palette, then the rows bottom-up, each padded to four bytes.

#include <QByteArray>
#include <QList>
#include <QRgb>

#include <cstdint>

struct BmpFields
{
    std::int32_t width = 4;
    std::int32_t height = 4;
    std::uint16_t planes = 1;
    std::uint16_t bitsPerPixel = 8;
    std::int32_t compression = 0;
    QList<QRgb> palette; // 8-bit only; written as given (may be shorter than 256)
    QByteArray pixels; // top row first, one byte per pixel for 8-bit, three (B, G, R) for 24-bit
};

QByteArray bmpBytes(const BmpFields &fields);

// An 8-bit BMP whose pixel (x, y) is patternPixel(x, y, seed) and whose palette entry i is
// (i, 255 - i, i / 2).
QByteArray patternBmp(int width, int height, int seed);

// The bytes with the little-endian 32-bit field at `offset` set to `value`.
QByteArray withField32(QByteArray bytes, int offset, std::uint32_t value);

// Hostile BMPs that passed the header check, rebuilt from their fields.
// An 8 x 8 BMP of one colour whose pixel offset (0x7FFFFFFF) lies past the end of its 122 bytes.
QByteArray bmpWithPixelOffsetPastTheEnd();
// The 54 header bytes of a 1 x 1 BMP and nothing else: no palette, no pixels.
QByteArray bmpOfHeadersOnly();
