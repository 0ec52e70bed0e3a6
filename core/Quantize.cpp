#include "core/Quantize.h"
#include "core/Quantize_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// The colour conversions and the nearest-colour search.

namespace {

struct TTables
{
    float linear[256]; // sRGB byte -> linear light
    float threshold[255]; // linear value from which LinearToSrgb gives k + 1
    std::uint8_t guess[4097]; // LinearToSrgb of i / 4096, a start never above the answer
    float root[3][128]; // cube roots of 2^e * (1 + (i + 0.5) / 128), e = 0, 1, 2

    TTables()
    {
        const auto decode = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        for (int i = 0; i < 256; ++i)
            linear[i] = float(decode(i / 255.0));
        for (int k = 0; k < 255; ++k)
            threshold[k] = float(decode((k + 0.5) / 255.0));
        int k = 0;
        for (int i = 0; i <= 4096; ++i) {
            const float v = float(i) / 4096.0f;
            while (k < 255 && v >= threshold[k])
                ++k;
            guess[i] = std::uint8_t(k);
        }
        for (int e = 0; e < 3; ++e)
            for (int i = 0; i < 128; ++i)
                root[e][i] = float(std::cbrt(std::ldexp(1.0 + (i + 0.5) / 128.0, e)));
    }
};

const TTables &tables()
{
    static const TTables instance;
    return instance;
}

// A cube root made fast and the same everywhere: a first guess from a table by the float's
// exponent and first mantissa bits (within 0.2%), and one Halley step, which reaches float
// precision.
float cubeRoot(const TTables &t, float x)
{
    if (!(x > 1e-30f))
        return 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = int(bits >> 23) - 127 + 384; // made positive, a multiple of 3 added
    const std::uint32_t scale = std::uint32_t(exponent / 3 - 128 + 127) << 23;
    float y;
    std::memcpy(&y, &scale, sizeof y);
    y *= t.root[exponent % 3][(bits >> 16) & 127];
    const float y3 = y * y * y;
    return y * (y3 + 2.0f * x) / (2.0f * y3 + x);
}

// Linear sRGB to CIE XYZ, each row divided by the D65 white's value.
constexpr float XyzFromLinear[3][3] = {
    {0.4124564f / 0.95047f, 0.3575761f / 0.95047f, 0.1804375f / 0.95047f},
    {0.2126729f, 0.7151522f, 0.0721750f},
    {0.0193339f / 1.08883f, 0.1191920f / 1.08883f, 0.9503041f / 1.08883f},
};

void toXyz(float r, float g, float b, float xyz[3])
{
    for (int i = 0; i < 3; ++i)
        xyz[i] = XyzFromLinear[i][0] * r + XyzFromLinear[i][1] * g + XyzFromLinear[i][2] * b;
}

// CIELab's f: a cube root with a straight start. It is concave and its slope is continuous.
constexpr float LabEpsilon = 216.0f / 24389.0f;
constexpr float LabSlope = 24389.0f / 27.0f / 116.0f;

float labF(const TTables &t, float v)
{
    return v > LabEpsilon ? cubeRoot(t, v) : LabSlope * v + 16.0f / 116.0f;
}

float labSlopeAt(const TTables &t, float v)
{
    if (v <= LabEpsilon)
        return LabSlope;
    const float root = cubeRoot(t, v);
    return 1.0f / (3.0f * root * root);
}

// L, a and b from the three values of f.
constexpr float LabFromF[3][3] = {
    {0.0f, 116.0f, 0.0f},
    {500.0f, -500.0f, 0.0f},
    {0.0f, 200.0f, -200.0f},
};

// The two steps from CIELab to the perceptual space. Near the grey axis a is stretched by up to
// half (CIEDE2000's G), so that a grey-blue does not go to a teal; then chroma is compressed,
// its steps shrinking as 1 / sqrt(1 + 0.1 C), so that saturated colours count their chroma
// differences less, as the eye does (CIEDE2000's S_C). Only square roots: the same everywhere.
float greyStretch(float chroma)
{
    const float c2 = chroma * chroma;
    const float c7 = c2 * c2 * c2 * chroma;
    constexpr float k25 = 6103515625.0f; // 25^7
    return 1.0f + 0.5f * (1.0f - std::sqrt(c7 / (c7 + k25)));
}

float chromaScale(float chroma)
{
    return 2.0f / (1.0f + std::sqrt(1.0f + 0.1f * chroma));
}

TPerceptual warp(float L, float a, float b)
{
    a *= greyStretch(std::sqrt(a * a + b * b));
    const float scale = chromaScale(std::sqrt(a * a + b * b));
    return TPerceptual {L, a * scale, b * scale};
}

// The least and greatest distance from the origin of the points of a box in the a-b plane.
void chromaRange(float aLo, float aHi, float bLo, float bHi, float &least, float &most)
{
    const float a = aLo > 0.0f ? aLo : aHi < 0.0f ? -aHi : 0.0f;
    const float b = bLo > 0.0f ? bLo : bHi < 0.0f ? -bHi : 0.0f;
    least = std::sqrt(a * a + b * b);
    const float aFar = std::max(-aLo, aHi);
    const float bFar = std::max(-bLo, bHi);
    most = std::sqrt(aFar * aFar + bFar * bFar);
}

// The interval x * k for x in lo..hi and k in kLo..kHi, all k > 0.
void scaleInterval(float &lo, float &hi, float kLo, float kHi)
{
    lo *= lo >= 0.0f ? kLo : kHi;
    hi *= hi >= 0.0f ? kHi : kLo;
}

constexpr int FineBits = 6; // 64 x 64 x 64 cells of 4 sRGB steps
constexpr int CoarseBits = 4; // 16 x 16 x 16 cells, the fine cells' first sifting
constexpr int CellColours = 1 << (3 * (8 - FineBits)); // sRGB colours in a fine cell
// A cell's word: 0 while not built; Single | index when one entry is the nearest to all its
// colours; else 1 + the offset in m_pool of its candidate count, followed by the candidates and,
// for a fine cell, the answers found so far for its colours (0: not yet known).
constexpr std::uint32_t Single = 1u << 31;
// Marks a coarse cell's list, which keeps no answers.
constexpr std::uint32_t Coarse = 1u << 30;
// Past this the fine cells take their coarse cell's list (still exact, only slower), so that a
// hostile map cannot make the cache grow without end.
constexpr std::size_t PoolLimit = std::size_t(1) << 24;

// Bounds, per coordinate of the perceptual space, of the colours of the sRGB box lo..hi.
// First CIELab, from two rigorous boxes taken together. One: XYZ grows with every sRGB
// channel and f with XYZ, so f's extremes are at the box's two corners, and Lab is linear in f;
// but that box ignores that the three values move together, and is wide in a and b. Two: XYZ is
// linear in linear light, and f lies below its tangent at the box's centre by at most its gap
// at the ends of its range (f is concave); through the tangents Lab is linear in linear light,
// which keeps the channels' joint movement. Then the two steps of `warp`, in interval
// arithmetic: the stretch and the scale only fall as chroma grows. A margin covers rounding.
void perceptualBounds(const int lo[3], const int hi[3], float boxLo[3], float boxHi[3])
{
    const TTables &t = tables();
    float linLo[3], linHi[3], centre[3], half[3];
    for (int ch = 0; ch < 3; ++ch) {
        linLo[ch] = t.linear[lo[ch]];
        linHi[ch] = t.linear[hi[ch]];
        centre[ch] = 0.5f * (linLo[ch] + linHi[ch]);
        half[ch] = 0.5f * (linHi[ch] - linLo[ch]);
    }
    float xyzLo[3], xyzHi[3], xyzCentre[3];
    toXyz(linLo[0], linLo[1], linLo[2], xyzLo);
    toXyz(linHi[0], linHi[1], linHi[2], xyzHi);
    toXyz(centre[0], centre[1], centre[2], xyzCentre);
    float fLo[3], fHi[3], f[3], slope[3], gap[3];
    for (int i = 0; i < 3; ++i) {
        fLo[i] = labF(t, xyzLo[i]);
        fHi[i] = labF(t, xyzHi[i]);
        f[i] = labF(t, xyzCentre[i]);
        slope[i] = labSlopeAt(t, xyzCentre[i]);
        const float belowLo = f[i] + slope[i] * (xyzLo[i] - xyzCentre[i]) - fLo[i];
        const float belowHi = f[i] + slope[i] * (xyzHi[i] - xyzCentre[i]) - fHi[i];
        gap[i] = std::max({belowLo, belowHi, 0.0f});
    }
    float lab[3][2];
    for (int row = 0; row < 3; ++row) {
        float cornerLo = -16.0f * (row == 0), cornerHi = cornerLo;
        float value = cornerLo, reach = 0.0f, dropLo = 0.0f, dropHi = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float k = LabFromF[row][i];
            cornerLo += std::min(k * fLo[i], k * fHi[i]);
            cornerHi += std::max(k * fLo[i], k * fHi[i]);
            value += k * f[i];
            (k > 0.0f ? dropLo : dropHi) -= k * gap[i];
        }
        for (int ch = 0; ch < 3; ++ch) {
            float along = 0.0f; // d(row) / d(linear channel ch) at the centre
            for (int i = 0; i < 3; ++i)
                along += LabFromF[row][i] * slope[i] * XyzFromLinear[i][ch];
            reach += std::abs(along) * half[ch];
        }
        lab[row][0] = std::max(cornerLo, value - reach + dropLo) - 1e-3f;
        lab[row][1] = std::min(cornerHi, value + reach + dropHi) + 1e-3f;
    }
    float least, most;
    chromaRange(lab[1][0], lab[1][1], lab[2][0], lab[2][1], least, most);
    float aLo = lab[1][0], aHi = lab[1][1];
    scaleInterval(aLo, aHi, greyStretch(most), greyStretch(least));
    chromaRange(aLo, aHi, lab[2][0], lab[2][1], least, most);
    float bLo = lab[2][0], bHi = lab[2][1];
    scaleInterval(aLo, aHi, chromaScale(most), chromaScale(least));
    scaleInterval(bLo, bHi, chromaScale(most), chromaScale(least));
    const float bounds[3][2] = {{lab[0][0], lab[0][1]}, {aLo, aHi}, {bLo, bHi}};
    for (int row = 0; row < 3; ++row) {
        boxLo[row] = bounds[row][0] - 1e-3f;
        boxHi[row] = bounds[row][1] + 1e-3f;
    }
}

} // namespace

float SrgbToLinear(std::uint8_t value)
{
    return tables().linear[value];
}

std::uint8_t LinearToSrgb(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    const TTables &t = tables();
    int k = t.guess[int(value * 4096.0f)];
    while (k < 255 && value >= t.threshold[k])
        ++k;
    return std::uint8_t(k);
}

TPerceptual ToPerceptual(TRgb colour)
{
    const TTables &t = tables();
    float xyz[3];
    toXyz(t.linear[colour.Red], t.linear[colour.Green], t.linear[colour.Blue], xyz);
    float f[3];
    for (int i = 0; i < 3; ++i)
        f[i] = labF(t, xyz[i]);
    return warp(116.0f * f[1] - 16.0f, 500.0f * (f[0] - f[1]), 200.0f * (f[1] - f[2]));
}

TColorMatcher::TColorMatcher(const TColorMap &map, TColorDistance distance)
    : m_distance(distance)
    , m_map(map)
    , m_coarse(std::size_t(1) << (3 * CoarseBits), 0)
    , m_fine(std::size_t(1) << (3 * FineBits), 0)
{
    m_pool.reserve(std::size_t(1) << 20);
    for (int i = 0; i < 256; ++i)
        m_point[i] = ToPerceptual(map[i]);
    // The search list: 1..255 without repeats, which could never win over their first copy.
    for (int i = 1; i < 256; ++i) {
        if (std::find(m_map.begin() + 1, m_map.begin() + i, m_map[i]) == m_map.begin() + i)
            m_base.push_back(std::uint8_t(i));
    }
}

// Keeps the entries of `from` that can be nearest to some colour in the sRGB box lo..hi: those
// whose least distance to the box is within the smallest greatest distance of any entry.
std::uint32_t TColorMatcher::candidates(const std::uint8_t *from, int count, const int lo[3],
                                        const int hi[3], bool fine) const
{
    // `from` may point into the pool, which grows below: keep a copy.
    std::uint8_t list[256];
    std::copy(from, from + count, list);
    float least[256];
    float bound = std::numeric_limits<float>::max();
    if (m_distance == TColorDistance::Rgb) {
        for (int n = 0; n < count; ++n) {
            const TRgb &c = m_map[list[n]];
            const int v[3] = {c.Red, c.Green, c.Blue};
            int dmin = 0;
            int dmax = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const int below = lo[ch] - v[ch];
                const int above = v[ch] - hi[ch];
                const int out = std::max({below, above, 0});
                const int far = std::max(std::abs(v[ch] - lo[ch]), std::abs(v[ch] - hi[ch]));
                dmin += out * out;
                dmax += far * far;
            }
            least[n] = float(dmin); // exact: below 2^24
            bound = std::min(bound, float(dmax));
        }
    } else {
        float boxLo[3], boxHi[3];
        perceptualBounds(lo, hi, boxLo, boxHi);
        for (int n = 0; n < count; ++n) {
            const TPerceptual &e = m_point[list[n]];
            const float v[3] = {e.L, e.a, e.b};
            float dmin = 0;
            float dmax = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const float out = std::max({boxLo[ch] - v[ch], v[ch] - boxHi[ch], 0.0f});
                const float far
                    = std::max(std::abs(v[ch] - boxLo[ch]), std::abs(v[ch] - boxHi[ch]));
                dmin += out * out;
                dmax += far * far;
            }
            least[n] = dmin;
            bound = std::min(bound, dmax);
        }
        bound = bound * (1.0f + 1e-4f) + 1e-3f;
    }
    int kept = 0;
    for (int n = 0; n < count; ++n) {
        if (least[n] <= bound)
            list[kept++] = list[n];
    }
    if (kept == 1)
        return Single | list[0];
    const std::uint32_t word = std::uint32_t(m_pool.size()) + 1;
    m_pool.push_back(std::uint8_t(kept));
    m_pool.insert(m_pool.end(), list, list + kept);
    if (!fine)
        return word | Coarse;
    // Colours of a cell are met again and again in a photograph: they keep their answers.
    m_pool.insert(m_pool.end(), CellColours, 0);
    return word;
}

std::uint32_t TColorMatcher::buildCell(int cell) const
{
    constexpr int fineMask = (1 << FineBits) - 1;
    constexpr int shift = FineBits - CoarseBits;
    const int fine[3] = {cell >> (2 * FineBits), (cell >> FineBits) & fineMask, cell & fineMask};
    const int parent = (fine[0] >> shift) << (2 * CoarseBits) | (fine[1] >> shift) << CoarseBits
        | (fine[2] >> shift);
    std::uint32_t &coarse = m_coarse[std::size_t(parent)];
    if (coarse == 0) {
        const int side = 256 >> CoarseBits;
        int lo[3], hi[3];
        for (int ch = 0; ch < 3; ++ch) {
            lo[ch] = (fine[ch] >> shift) * side;
            hi[ch] = lo[ch] + side - 1;
        }
        coarse = candidates(m_base.data(), int(m_base.size()), lo, hi, false);
    }
    if ((coarse & Single) != 0 || m_pool.size() > PoolLimit)
        return m_fine[std::size_t(cell)] = coarse;
    const int side = 256 >> FineBits;
    int lo[3], hi[3];
    for (int ch = 0; ch < 3; ++ch) {
        lo[ch] = fine[ch] * side;
        hi[ch] = lo[ch] + side - 1;
    }
    const std::uint32_t at = coarse & ~Coarse;
    return m_fine[std::size_t(cell)] = candidates(&m_pool[at], m_pool[at - 1], lo, hi, true);
}

std::uint8_t TColorMatcher::nearest(TRgb colour) const
{
    const int cell = (colour.Red >> (8 - FineBits)) << (2 * FineBits)
        | (colour.Green >> (8 - FineBits)) << FineBits | (colour.Blue >> (8 - FineBits));
    std::uint32_t word = m_fine[std::size_t(cell)];
    if (word == 0)
        word = buildCell(cell);
    if ((word & Single) != 0)
        return std::uint8_t(word);
    const std::uint32_t at = word & ~Coarse;
    const std::uint32_t count = m_pool[at - 1];
    constexpr int low = (1 << (8 - FineBits)) - 1;
    std::uint8_t *answer = (word & Coarse) != 0
        ? nullptr
        : &m_pool[at + count
                  + std::size_t(((colour.Red & low) << (2 * (8 - FineBits)))
                                | ((colour.Green & low) << (8 - FineBits)) | (colour.Blue & low))];
    if (answer && *answer != 0)
        return *answer;
    const std::uint8_t *list = &m_pool[at];
    std::uint8_t best = list[0];
    if (m_distance == TColorDistance::Rgb) {
        int bestDistance = std::numeric_limits<int>::max();
        for (std::uint32_t n = 0; n < count; ++n) {
            const int d = RgbDistance(colour, m_map[list[n]]);
            if (d < bestDistance) {
                bestDistance = d;
                best = list[n];
            }
        }
    } else {
        const TPerceptual point = ToPerceptual(colour);
        float bestDistance = std::numeric_limits<float>::max();
        for (std::uint32_t n = 0; n < count; ++n) {
            const float d = PerceptualDistance(point, m_point[list[n]]);
            if (d < bestDistance) {
                bestDistance = d;
                best = list[n];
            }
        }
    }
    if (answer)
        *answer = best;
    return best;
}

std::uint8_t TColorMatcher::nearestLinear(float r, float g, float b) const
{
    return nearest(TRgb {LinearToSrgb(r), LinearToSrgb(g), LinearToSrgb(b)});
}
