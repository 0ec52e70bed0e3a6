#include "core/Procs.h"
#include "core/Quantize.h"
#include "core/Quantize_p.h"

#include <algorithm>
#include <cmath>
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

// What Floyd-Steinberg needs of the map: each entry in the space the error is spread in, and
// where it lies for the pull towards the pixel's own colour.
struct TDiffusionMap
{
    // sRGB's light raised to 1 / 2.1: between linear light, which keeps an area's light, and the
    // sRGB bytes, which keep what a blur of the bytes shows; spreading the error here keeps both
    // close.
    float level[256];
    std::vector<std::uint8_t> index; // 1..255 without repeats
    std::vector<float> value[3]; // per channel, in the order of `index`
    std::vector<float> point[3]; // the pull's coordinates, likewise
    TColorDistance distance;

    TDiffusionMap(const TColorMap &map, TColorDistance distance)
        : distance(distance)
    {
        for (int i = 0; i < 256; ++i)
            level[i] = float(std::pow(double(SrgbToLinear(std::uint8_t(i))), 1.0 / 2.1));
        for (int i = 1; i < 256; ++i) {
            if (std::find(map.begin() + 1, map.begin() + i, map[i]) != map.begin() + i)
                continue;
            index.push_back(std::uint8_t(i));
            value[0].push_back(level[map[i].Red]);
            value[1].push_back(level[map[i].Green]);
            value[2].push_back(level[map[i].Blue]);
            float where[3];
            pullPoint(map[i], where);
            for (int c = 0; c < 3; ++c)
                point[c].push_back(where[c]);
        }
    }

    // The pull measures by the chosen distance, scaled to about 0..1 like the levels.
    void pullPoint(TRgb colour, float out[3]) const
    {
        if (distance == TColorDistance::Rgb) {
            out[0] = float(colour.Red) / 255.0f;
            out[1] = float(colour.Green) / 255.0f;
            out[2] = float(colour.Blue) / 255.0f;
            return;
        }
        const TPerceptual p = ToPerceptual(colour);
        out[0] = p.L / 100.0f;
        out[1] = p.a / 100.0f;
        out[2] = p.b / 100.0f;
    }
};

// How much the pixel's own colour pulls against hitting the colour with the error added.
constexpr float Pull = 0.25f;

// The entry nearest to `wanted` (in the spread space) plus Pull times the distance to `own`
// (the pixel's pull point); of equal sums the lowest index wins. Every entry is tried: the sum
// has no cell grid to bound it, and 255 entries cost less than a grid's upkeep here.
std::uint8_t balancedEntry(const TDiffusionMap &map, const float wanted[3], const float own[3])
{
    const std::size_t count = map.index.size();
    float best = std::numeric_limits<float>::max();
    std::size_t bestAt = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const float r = wanted[0] - map.value[0][n];
        const float g = wanted[1] - map.value[1][n];
        const float b = wanted[2] - map.value[2][n];
        const float x = own[0] - map.point[0][n];
        const float y = own[1] - map.point[1][n];
        const float z = own[2] - map.point[2][n];
        const float d = r * r + g * g + b * b + Pull * (x * x + y * y + z * z);
        if (d < best) {
            best = d;
            bestAt = n;
        }
    }
    return map.index[bestAt];
}

// Floyd-Steinberg in serpentine rows, which keep the error from drifting one way. Each pixel
// takes the entry that balances two wishes: near its colour with the error added, in the space
// the error is spread in (so the error passed on stays what it is), and near its own colour
// (so that no far hue is used to hit an area's average: a dark red shadow keeps to reds).
// Error reaching a transparent pixel is dropped.
void mapFloydSteinberg(const QImage &source, QImage &target, const TColorMap &colours,
                       TColorDistance distance, bool &anyTransparent)
{
    const TDiffusionMap map(colours, distance);
    const int width = source.width();
    // Two rows of error with a pixel of margin either side, three channels each.
    std::vector<float> rows(std::size_t(width + 2) * 6, 0.0f);
    float *current = rows.data();
    float *next = rows.data() + std::size_t(width + 2) * 3;
    QRgb last = 0;
    float own[3] = {};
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
            const QRgb colour = in[x] | 0xff000000u;
            const TRgb rgb {std::uint8_t(qRed(colour)), std::uint8_t(qGreen(colour)),
                            std::uint8_t(qBlue(colour))};
            if (colour != last) { // never true of the first: `last` has no alpha
                map.pullPoint(rgb, own);
                last = colour;
            }
            float *here = current + std::size_t(x + 1) * 3;
            const float wanted[3] = {map.level[rgb.Red] + here[0], map.level[rgb.Green] + here[1],
                                     map.level[rgb.Blue] + here[2]};
            const std::uint8_t index = balancedEntry(map, wanted, own);
            out[x] = index;
            const float got[3] = {map.level[colours[index].Red], map.level[colours[index].Green],
                                  map.level[colours[index].Blue]};
            float *ahead = here + step * 3;
            float *below = next + std::size_t(x + 1) * 3;
            for (int c = 0; c < 3; ++c) {
                const float error = wanted[c] - got[c];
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
        mapFloydSteinberg(argb, target, map, options.Distance, anyTransparent);
        break;
    case TDither::Ordered:
        mapOrdered(argb, target, matcher, TLinearMap(map), anyTransparent);
        break;
    }
    return target;
}
