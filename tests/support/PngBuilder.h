#pragma once

// PNG files for tests, written chunk by chunk: the signature, IHDR, PLTE (when a palette is
// given), one IDAT of the rows each after a filter byte of 0, and IEND.

#include <QByteArray>
#include <QList>
#include <QRgb>

struct PngFields
{
    int width = 4;
    int height = 4;
    int bitDepth = 8;
    int colorType = 3; // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
    QList<QRgb> palette; // written as given (may be shorter than 256)
    QByteArray pixels; // top row first, packed as the colour type and depth say, no filter bytes
    bool interlaced = false; // Adam7; only for pixels of whole bytes
    QByteArray imageData; // when given, the IDAT's data as it is, in place of the pixels'
};

QByteArray pngBytes(const PngFields &fields);

// A zlib stream that inflates to `count` zero bytes (a whole number of MiB, plus up to 65535) at
// about a thousandth of that size: one deflated MiB of zeros repeated (each ends at a full
// flush, which forgets the history, so all but the first are alike).
QByteArray deflatedZeros(qint64 count);

// The 8-bit palette PNG of patternBmp(width, height, seed): the same pixels and palette.
QByteArray patternPng(int width, int height, int seed);

// A PNG of 8-bit RGBA pixels, given as QRgb values with alpha, top row first.
QByteArray rgbaPng(int width, int height, const QList<QRgb> &pixels);

// About 100 bytes that declare 2147483647 x 2147483647 pixels of the colour type (with a palette
// of one colour for 3), and 20 KiB of zeros as image data: sizes worked out from that header
// pass what 64 bits hold.
QByteArray hugePng(int colorType);
