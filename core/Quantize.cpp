// A plain stand-in for the colour matching: nearest entry by brute force, no dithering.

#include "Quantize.h"

#include "Procs.h"

#include <algorithm>
#include <cmath>

namespace {

struct Lab
{
    float l, a, b;
};

Lab okLab(float r, float g, float b)
{
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

} // namespace

float SrgbToLinear(std::uint8_t value)
{
    const float c = value / 255.0f;
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t LinearToSrgb(float value)
{
    value = std::clamp(value, 0.0f, 1.0f);
    const float c
        = value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1 / 2.4f) - 0.055f;
    return std::uint8_t(std::lround(c * 255.0f));
}

TColorMatcher::TColorMatcher(const TColorMap &map, TColorDistance distance)
    : m_map(map)
    , m_distance(distance)
{ }

std::uint8_t TColorMatcher::nearest(TRgb colour) const
{
    if (m_distance == TColorDistance::Rgb) {
        int best = 1;
        long bestDistance = -1;
        for (int i = 1; i < 256; ++i) {
            const long dr = long(colour.Red) - m_map[i].Red;
            const long dg = long(colour.Green) - m_map[i].Green;
            const long db = long(colour.Blue) - m_map[i].Blue;
            const long d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                best = i;
                bestDistance = d;
            }
        }
        return std::uint8_t(best);
    }
    return nearestLinear(SrgbToLinear(colour.Red), SrgbToLinear(colour.Green),
                         SrgbToLinear(colour.Blue));
}

std::uint8_t TColorMatcher::nearestLinear(float r, float g, float b) const
{
    const Lab p = okLab(r, g, b);
    int best = 1;
    float bestDistance = -1;
    for (int i = 1; i < 256; ++i) {
        const Lab q = okLab(SrgbToLinear(m_map[i].Red), SrgbToLinear(m_map[i].Green),
                            SrgbToLinear(m_map[i].Blue));
        const float d
            = (p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b);
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return std::uint8_t(best);
}

bool IsTrueColor(const QImage &image)
{
    return image.format() != QImage::Format_Indexed8;
}

QImage QuantizeImage(const QImage &source, const TColorMap &map, const TQuantizeOptions &options,
                     bool &anyTransparent)
{
    anyTransparent = false;
    const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
    QImage result(argb.size(), QImage::Format_Indexed8);
    if (result.isNull())
        return result;
    result.setColorTable(ColorTable(map));
    const TColorMatcher matcher(map, options.Distance);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        uchar *out = result.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(in[x]) < 128) {
                out[x] = 0;
                anyTransparent = true;
            } else {
                out[x]
                    = matcher.nearest(TRgb {std::uint8_t(qRed(in[x])), std::uint8_t(qGreen(in[x])),
                                            std::uint8_t(qBlue(in[x]))});
            }
        }
    }
    return result;
}

QImage ResizeTrueColor(const QImage &source, QSize size)
{
    return source.convertToFormat(QImage::Format_ARGB32)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
