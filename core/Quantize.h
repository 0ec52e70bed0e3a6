#pragma once

#include "core/o_struct.h"

#include <QImage>
#include <QSize>

#include <cstdint>

// Mapping true-colour images onto a colour map.

enum class TColorDistance {
    Perceptual,
    Rgb
}; // Perceptual: OKLab; Rgb: plain sRGB squared distance
enum class TDither { None, FloydSteinberg, Ordered };
struct TQuantizeOptions
{
    TColorDistance Distance = TColorDistance::Perceptual;
    TDither Dither = TDither::None;
};

// Nearest colour-map entry among 1..255 (index 0 is kept for transparency), by the chosen distance.
class TColorMatcher
{
public:
    TColorMatcher(const TColorMap &map, TColorDistance distance);
    std::uint8_t nearest(TRgb colour) const;
    std::uint8_t nearestLinear(float r, float g, float b) const;

private:
    TColorMap m_map;
    TColorDistance m_distance;
};

// sRGB byte <-> linear light 0..1.
float SrgbToLinear(std::uint8_t value);
std::uint8_t LinearToSrgb(float value);

// True when the image needs quantising: not 8-bit indexed.
bool IsTrueColor(const QImage &image);
// Maps a true-colour image onto the colour map: alpha below one half gives index 0 and sets
// `anyTransparent`; every other pixel the nearest entry among 1..255. Format_Indexed8 with the
// map's 256 colours.
QImage QuantizeImage(const QImage &source, const TColorMap &map, const TQuantizeOptions &options,
                     bool &anyTransparent);
// A true-colour image scaled to the given size with a smooth filter.
QImage ResizeTrueColor(const QImage &source, QSize size);
