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
};

QByteArray pngBytes(const PngFields &fields);

// The 8-bit palette PNG of patternBmp(width, height, seed): the same pixels and palette.
QByteArray patternPng(int width, int height, int seed);

// A PNG of 8-bit RGBA pixels, given as QRgb values with alpha, top row first.
QByteArray rgbaPng(int width, int height, const QList<QRgb> &pixels);
