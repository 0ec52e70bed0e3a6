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

// Linear sRGB to OKLab's cone responses before the cube root.
constexpr float LmsFromLinear[3][3] = {
    {0.4122214708f, 0.5363325363f, 0.0514459929f},
    {0.2119034982f, 0.6806995451f, 0.1073969566f},
    {0.0883024619f, 0.2817188376f, 0.6299787005f},
};

void toLms(float r, float g, float b, float lms[3])
{
    for (int i = 0; i < 3; ++i)
        lms[i] = LmsFromLinear[i][0] * r + LmsFromLinear[i][1] * g + LmsFromLinear[i][2] * b;
}

constexpr float LabFromCubes[3][3] = {
    {0.2104542553f, 0.7936177850f, -0.0040720468f},
    {1.9779984951f, -2.4285922050f, 0.4505937099f},
    {0.0259040371f, 0.7827717662f, -0.8086757660f},
};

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

// Bounds, per OKLab coordinate, of the colours of the sRGB box lo..hi, from two rigorous boxes
// taken together. First: the cube roots of the cone responses grow with every sRGB channel, so
// their extremes are at the two corners, and OKLab is linear in them; but that box ignores that
// the three roots move together, and is wide in a and b. Second: the cone responses are linear
// in linear light, and each cube root lies below its tangent at the box's centre by at most its
// gap at the ends of its range (the root is concave); through the tangents OKLab is linear in
// linear light, which keeps the channels' joint movement. A small margin covers rounding.
void okLabBounds(const int lo[3], const int hi[3], float boxLo[3], float boxHi[3])
{
    const TTables &t = tables();
    float linLo[3], linHi[3], centre[3], half[3];
    for (int ch = 0; ch < 3; ++ch) {
        linLo[ch] = t.linear[lo[ch]];
        linHi[ch] = t.linear[hi[ch]];
        centre[ch] = 0.5f * (linLo[ch] + linHi[ch]);
        half[ch] = 0.5f * (linHi[ch] - linLo[ch]);
    }
    float lmsLo[3], lmsHi[3], lmsCentre[3];
    toLms(linLo[0], linLo[1], linLo[2], lmsLo);
    toLms(linHi[0], linHi[1], linHi[2], lmsHi);
    toLms(centre[0], centre[1], centre[2], lmsCentre);
    float rootLo[3], rootHi[3];
    for (int i = 0; i < 3; ++i) {
        rootLo[i] = cubeRoot(t, lmsLo[i]);
        rootHi[i] = cubeRoot(t, lmsHi[i]);
    }
    for (int row = 0; row < 3; ++row) {
        boxLo[row] = boxHi[row] = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const float k = LabFromCubes[row][i];
            boxLo[row] += std::min(k * rootLo[i], k * rootHi[i]);
            boxHi[row] += std::max(k * rootLo[i], k * rootHi[i]);
        }
    }
    if (lmsCentre[0] > 1e-6f && lmsCentre[1] > 1e-6f && lmsCentre[2] > 1e-6f) {
        float root[3], slope[3], gap[3];
        for (int i = 0; i < 3; ++i) {
            root[i] = cubeRoot(t, lmsCentre[i]);
            slope[i] = 1.0f / (3.0f * root[i] * root[i]);
            const float belowLo = root[i] + slope[i] * (lmsLo[i] - lmsCentre[i]) - rootLo[i];
            const float belowHi = root[i] + slope[i] * (lmsHi[i] - lmsCentre[i]) - rootHi[i];
            gap[i] = std::max({belowLo, belowHi, 0.0f});
        }
        for (int row = 0; row < 3; ++row) {
            float value = 0.0f;
            float reach = 0.0f;
            float dropLo = 0.0f;
            float dropHi = 0.0f;
            for (int i = 0; i < 3; ++i) {
                const float k = LabFromCubes[row][i];
                value += k * root[i];
                (k > 0.0f ? dropLo : dropHi) -= k * gap[i];
            }
            for (int ch = 0; ch < 3; ++ch) {
                float along = 0.0f; // d(row) / d(linear channel ch) at the centre
                for (int i = 0; i < 3; ++i)
                    along += LabFromCubes[row][i] * slope[i] * LmsFromLinear[i][ch];
                reach += std::abs(along) * half[ch];
            }
            boxLo[row] = std::max(boxLo[row], value - reach + dropLo);
            boxHi[row] = std::min(boxHi[row], value + reach + dropHi);
        }
    }
    for (int row = 0; row < 3; ++row) {
        boxLo[row] -= 1e-4f;
        boxHi[row] += 1e-4f;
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

TOkLab ToOkLab(TRgb colour)
{
    const TTables &t = tables();
    float lms[3];
    toLms(t.linear[colour.Red], t.linear[colour.Green], t.linear[colour.Blue], lms);
    float cube[3];
    for (int i = 0; i < 3; ++i)
        cube[i] = cubeRoot(t, lms[i]);
    TOkLab lab;
    lab.L = LabFromCubes[0][0] * cube[0] + LabFromCubes[0][1] * cube[1]
        + LabFromCubes[0][2] * cube[2];
    lab.a = LabFromCubes[1][0] * cube[0] + LabFromCubes[1][1] * cube[1]
        + LabFromCubes[1][2] * cube[2];
    lab.b = LabFromCubes[2][0] * cube[0] + LabFromCubes[2][1] * cube[1]
        + LabFromCubes[2][2] * cube[2];
    return lab;
}

TColorMatcher::TColorMatcher(const TColorMap &map, TColorDistance distance)
    : m_distance(distance)
    , m_map(map)
    , m_coarse(std::size_t(1) << (3 * CoarseBits), 0)
    , m_fine(std::size_t(1) << (3 * FineBits), 0)
{
    m_pool.reserve(std::size_t(1) << 20);
    for (int i = 0; i < 256; ++i)
        m_lab[i] = ToOkLab(map[i]);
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
        okLabBounds(lo, hi, boxLo, boxHi);
        for (int n = 0; n < count; ++n) {
            const TOkLab &e = m_lab[list[n]];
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
        bound = bound * (1.0f + 1e-4f) + 1e-7f;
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
        const TOkLab lab = ToOkLab(colour);
        float bestDistance = std::numeric_limits<float>::max();
        for (std::uint32_t n = 0; n < count; ++n) {
            const float d = OkLabDistance(lab, m_lab[list[n]]);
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
