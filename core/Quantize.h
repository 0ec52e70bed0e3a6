#pragma once

#include "core/Texture.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <vector>

// Mapping true-colour images onto a colour map: the nearest-colour search, dithering and the
// resampling that goes before it.

enum class TColorDistance {
    Perceptual, // squared distance in a space made to follow CIEDE2000 (see TPerceptual)
    Rgb // plain squared distance of the sRGB bytes: exactly reproducible anywhere
};
enum class TDither { None, FloydSteinberg, Ordered };
struct TQuantizeOptions
{
    TColorDistance Distance = TColorDistance::Perceptual;
    TDither Dither = TDither::None;
};

// A colour as a point of the space of the perceptual distance: CIELab (D65) with a stretched
// near the grey axis and chroma compressed, both as CIEDE2000 weighs differences. Its squared
// Euclidean distance follows CIEDE2000 closely while staying a distance the nearest-colour
// search can bound; L runs 0..100 from black to white.
struct TPerceptual
{
    float L = 0;
    float a = 0;
    float b = 0;
};
TPerceptual ToPerceptual(TRgb colour);

// Nearest colour-map entry among 1..255 (index 0 is kept for transparency), by the chosen
// distance; of equally near entries the lowest index wins. The search is exact: a grid of cells
// over the sRGB cube keeps, for each cell, only the entries that can be nearest to some colour in
// it, built the first time a colour falls in the cell. That cache makes one matcher unfit to be
// shared by threads; give each thread its own.
class TColorMatcher
{
public:
    TColorMatcher(const TColorMap &map, TColorDistance distance);
    std::uint8_t nearest(TRgb colour) const; // an sRGB colour
    // A colour in linear light, 0..1 per channel (clamped), rounded to sRGB bytes first.
    std::uint8_t nearestLinear(float r, float g, float b) const;

private:
    std::uint32_t buildCell(int cell) const;
    std::uint32_t candidates(const std::uint8_t *from, int count, const int lo[3], const int hi[3],
                             bool fine) const;

    TColorDistance m_distance;
    TColorMap m_map;
    TPerceptual m_point[256];
    std::vector<std::uint8_t> m_base; // the search list: 1..255 without repeats
    // The candidates of the cells of a coarse and a fine grid over the sRGB cube.
    mutable std::vector<std::uint32_t> m_coarse;
    mutable std::vector<std::uint32_t> m_fine;
    mutable std::vector<std::uint8_t> m_pool;
};

// sRGB byte <-> linear light 0..1 (LinearToSrgb clamps and rounds to the nearest byte).
float SrgbToLinear(std::uint8_t value);
std::uint8_t LinearToSrgb(float value);

// True when the image needs quantising: not 8-bit indexed (any true-colour, grey or alpha format).
bool IsTrueColor(const QImage &image);
// Maps a true-colour image onto the colour map: every pixel whose alpha is below one half becomes
// index 0 and sets `anyTransparent` (which is false otherwise); every other pixel the nearest
// entry among 1..255 (with the chosen dithering). The result is Format_Indexed8 with the map's
// 256 colours as its colour table; a null image for a null source or when memory runs out.
QImage QuantizeImage(const QImage &source, const TColorMap &map, const TQuantizeOptions &options,
                     bool &anyTransparent);
// A true-colour image scaled to the given size with a good filter (area average in linear light
// when shrinking, a smooth filter when enlarging), for use before QuantizeImage.
QImage ResizeTrueColor(const QImage &source, QSize size);
