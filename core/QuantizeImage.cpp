#include "core/Procs.h"
#include "core/Quantize.h"
#include "core/Quantize_p.h"

#include <algorithm>
#include <limits>
#include <vector>

// Mapping a whole image onto a colour map, with or without dithering.

namespace {

bool isTransparent(QRgb pixel)
{
    return qAlpha(pixel) < 128;
}

void mapPlain(const QImage &source, QImage &target, const TColorMatcher &matcher,
              bool &anyTransparent)
{
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        std::uint8_t *out = target.scanLine(y);
        // Art has runs of one colour: a run costs one search.
        QRgb last = 0;
        std::uint8_t lastIndex = 0;
        bool haveLast = false;
        for (int x = 0; x < source.width(); ++x) {
            const QRgb pixel = in[x];
            if (isTransparent(pixel)) {
                out[x] = 0;
                anyTransparent = true;
                continue;
            }
            const QRgb colour = pixel | 0xff000000u;
            if (!haveLast || colour != last) {
                lastIndex = matcher.nearest(TRgb {std::uint8_t(qRed(colour)),
                                                  std::uint8_t(qGreen(colour)),
                                                  std::uint8_t(qBlue(colour))});
                last = colour;
                haveLast = true;
            }
            out[x] = lastIndex;
        }
    }
}

// The map's entries in linear light.
struct TLinearMap
{
    float value[256][3];
    explicit TLinearMap(const TColorMap &map)
    {
        for (int i = 0; i < 256; ++i) {
            value[i][0] = SrgbToLinear(map[i].Red);
            value[i][1] = SrgbToLinear(map[i].Green);
            value[i][2] = SrgbToLinear(map[i].Blue);
        }
    }
};

void toLinear(QRgb pixel, float out[3])
{
    out[0] = SrgbToLinear(std::uint8_t(qRed(pixel)));
    out[1] = SrgbToLinear(std::uint8_t(qGreen(pixel)));
    out[2] = SrgbToLinear(std::uint8_t(qBlue(pixel)));
}

// Floyd-Steinberg in linear light, so that an area keeps its average light; serpentine rows keep
// the error from drifting one way. Error reaching a transparent pixel is dropped.
void mapFloydSteinberg(const QImage &source, QImage &target, const TColorMatcher &matcher,
                       const TLinearMap &linear, bool &anyTransparent)
{
    const int width = source.width();
    // Two rows of error with a pixel of margin either side, three channels each.
    std::vector<float> rows(std::size_t(width + 2) * 6, 0.0f);
    float *current = rows.data();
    float *next = rows.data() + std::size_t(width + 2) * 3;
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        std::uint8_t *out = target.scanLine(y);
        const bool backwards = (y & 1) != 0;
        const int step = backwards ? -1 : 1;
        std::fill(next, next + std::size_t(width + 2) * 3, 0.0f);
        for (int n = 0; n < width; ++n) {
            const int x = backwards ? width - 1 - n : n;
            if (isTransparent(in[x])) {
                out[x] = 0;
                anyTransparent = true;
                continue;
            }
            float wanted[3];
            toLinear(in[x], wanted);
            float *here = current + std::size_t(x + 1) * 3;
            for (int c = 0; c < 3; ++c)
                wanted[c] = std::clamp(wanted[c] + here[c], -0.5f, 1.5f);
            const std::uint8_t index = matcher.nearestLinear(wanted[0], wanted[1], wanted[2]);
            out[x] = index;
            float *ahead = here + step * 3;
            float *below = next + std::size_t(x + 1) * 3;
            for (int c = 0; c < 3; ++c) {
                const float error = wanted[c] - linear.value[index][c];
                ahead[c] += error * (7.0f / 16.0f);
                below[c - step * 3] += error * (3.0f / 16.0f);
                below[c] += error * (5.0f / 16.0f);
                below[c + step * 3] += error * (1.0f / 16.0f);
            }
        }
        std::swap(current, next);
    }
}

// Bayer's 8 x 8 matrix: the order in which the cells of a block cross the threshold.
constexpr std::uint8_t Bayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// How a colour is made of two entries in an ordered pattern: the nearest entry, the entry on
// the other side of the colour, and the share of the second (0..1).
struct TPair
{
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    float share = 0;
};

// The threshold's scale comes from the map around each colour, not from one fixed amplitude:
// the colour is placed on the line between its nearest entry and the entry beyond it, so a flat
// area between two entries keeps its average light whatever their distance.
TPair orderedPair(QRgb pixel, const TColorMatcher &matcher, const TLinearMap &linear)
{
    TPair pair;
    pair.first = matcher.nearest(
        TRgb {std::uint8_t(qRed(pixel)), std::uint8_t(qGreen(pixel)), std::uint8_t(qBlue(pixel))});
    pair.second = pair.first;
    float wanted[3];
    toLinear(pixel, wanted);
    const float *first = linear.value[pair.first];
    const float error[3] = {wanted[0] - first[0], wanted[1] - first[1], wanted[2] - first[2]};
    if (error[0] == 0.0f && error[1] == 0.0f && error[2] == 0.0f)
        return pair;
    // Look ever further beyond the colour for an entry on its other side; of those found, keep
    // the one whose line from the nearest entry passes closest to the colour, stopping at one
    // that passes close enough.
    const float size = error[0] * error[0] + error[1] * error[1] + error[2] * error[2];
    float bestMiss = std::numeric_limits<float>::max();
    std::uint8_t tried = pair.first;
    for (float reach = 2.0f; reach <= 32.0f && bestMiss > size * 0.25f; reach *= 2.0f) {
        const std::uint8_t other
            = matcher.nearestLinear(std::clamp(first[0] + error[0] * reach, 0.0f, 1.0f),
                                    std::clamp(first[1] + error[1] * reach, 0.0f, 1.0f),
                                    std::clamp(first[2] + error[2] * reach, 0.0f, 1.0f));
        if (other == pair.first || other == tried)
            continue;
        tried = other;
        const float *second = linear.value[other];
        float along = 0;
        float length = 0;
        for (int c = 0; c < 3; ++c) {
            const float d = second[c] - first[c];
            along += error[c] * d;
            length += d * d;
        }
        const float share = length > 0.0f ? std::clamp(along / length, 0.0f, 1.0f) : 0.0f;
        float miss = 0;
        for (int c = 0; c < 3; ++c) {
            const float off = error[c] - share * (second[c] - first[c]);
            miss += off * off;
        }
        if (miss < bestMiss) {
            bestMiss = miss;
            pair.second = other;
            pair.share = share;
        }
    }
    return pair;
}

void mapOrdered(const QImage &source, QImage &target, const TColorMatcher &matcher,
                const TLinearMap &linear, bool &anyTransparent)
{
    for (int y = 0; y < source.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        std::uint8_t *out = target.scanLine(y);
        QRgb last = 0;
        TPair pair;
        bool haveLast = false;
        for (int x = 0; x < source.width(); ++x) {
            if (isTransparent(in[x])) {
                out[x] = 0;
                anyTransparent = true;
                continue;
            }
            const QRgb colour = in[x] | 0xff000000u;
            if (!haveLast || colour != last) {
                pair = orderedPair(colour, matcher, linear);
                last = colour;
                haveLast = true;
            }
            const float threshold = (float(Bayer[y & 7][x & 7]) + 0.5f) / 64.0f;
            out[x] = pair.share > threshold ? pair.second : pair.first;
        }
    }
}

} // namespace

bool IsTrueColor(const QImage &image)
{
    return !image.isNull() && image.format() != QImage::Format_Indexed8;
}

QImage QuantizeImage(const QImage &source, const TColorMap &map, const TQuantizeOptions &options,
                     bool &anyTransparent)
{
    anyTransparent = false;
    if (source.isNull())
        return QImage();
    // RGB32 is read as it is: its alpha bytes are always opaque.
    const QImage argb = source.format() == QImage::Format_RGB32
        ? source
        : source.convertToFormat(QImage::Format_ARGB32);
    QImage target(source.size(), QImage::Format_Indexed8);
    if (argb.isNull() || target.isNull())
        return QImage();
    target.setColorTable(ColorTable(map));
    const TColorMatcher matcher(map, options.Distance);
    switch (options.Dither) {
    case TDither::None:
        mapPlain(argb, target, matcher, anyTransparent);
        break;
    case TDither::FloydSteinberg:
        mapFloydSteinberg(argb, target, matcher, TLinearMap(map), anyTransparent);
        break;
    case TDither::Ordered:
        mapOrdered(argb, target, matcher, TLinearMap(map), anyTransparent);
        break;
    }
    return target;
}
