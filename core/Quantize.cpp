#include "core/Quantize.h"
#include "core/Quantize_p.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The colour conversions and the nearest-colour search.

namespace {

struct TTables
{
    float linear[256]; // sRGB byte -> linear light
    float threshold[255]; // linear value from which LinearToSrgb gives k + 1
    std::uint8_t guess[4097]; // LinearToSrgb of i / 4096, a start never above the answer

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
    }
};

const TTables &tables()
{
    static const TTables instance;
    return instance;
}

// Linear sRGB to OKLab's cone responses before the cube root.
void toLms(float r, float g, float b, float lms[3])
{
    lms[0] = 0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b;
    lms[1] = 0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b;
    lms[2] = 0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b;
}

constexpr float LabFromCubes[3][3] = {
    {0.2104542553f, 0.7936177850f, -0.0040720468f},
    {1.9779984951f, -2.4285922050f, 0.4505937099f},
    {0.0259040371f, 0.7827717662f, -0.8086757660f},
};

constexpr int FineBits = 5; // 32 x 32 x 32 cells of 8 sRGB steps
constexpr int CoarseBits = 3; // 8 x 8 x 8 cells, the fine cells' first sifting
constexpr std::uint32_t OffsetMask = (1u << 23) - 1;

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
        cube[i] = std::cbrt(lms[i]);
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
    for (int i = 0; i < 256; ++i)
        m_lab[i] = ToOkLab(map[i]);
    // The search list: 1..255 without repeats, which could never win over their first copy.
    for (int i = 1; i < 256; ++i) {
        if (std::find(m_map.begin() + 1, m_map.begin() + i, m_map[i]) == m_map.begin() + i)
            m_pool.push_back(std::uint8_t(i));
    }
    m_baseCount = int(m_pool.size());
}

// Keeps the entries of `from` that can be nearest to some colour in the sRGB box lo..hi: those
// whose least distance to the box is within the smallest greatest distance of any entry.
std::uint32_t TColorMatcher::candidates(const std::uint8_t *from, int count, const int lo[3],
                                        const int hi[3]) const
{
    std::vector<std::uint8_t> list(from, from + count);
    std::vector<float> least(std::size_t(count), 0.0f);
    float bound = std::numeric_limits<float>::max();
    if (m_distance == TColorDistance::Rgb) {
        for (int n = 0; n < count; ++n) {
            const TRgb &c = m_map[list[std::size_t(n)]];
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
            least[std::size_t(n)] = float(dmin); // exact: below 2^24
            bound = std::min(bound, float(dmax));
        }
    } else {
        // The box's colours lie in an OKLab box: the cube roots of the cone responses grow with
        // every sRGB channel, so their extremes are at the two corners, and OKLab is linear in
        // them. A small margin covers rounding.
        const TTables &t = tables();
        float lmsLo[3], lmsHi[3];
        toLms(t.linear[lo[0]], t.linear[lo[1]], t.linear[lo[2]], lmsLo);
        toLms(t.linear[hi[0]], t.linear[hi[1]], t.linear[hi[2]], lmsHi);
        float boxLo[3], boxHi[3];
        for (int row = 0; row < 3; ++row) {
            boxLo[row] = boxHi[row] = 0.0f;
            for (int i = 0; i < 3; ++i) {
                const float k = LabFromCubes[row][i];
                const float a = k * std::cbrt(lmsLo[i]);
                const float b = k * std::cbrt(lmsHi[i]);
                boxLo[row] += std::min(a, b);
                boxHi[row] += std::max(a, b);
            }
            boxLo[row] -= 1e-4f;
            boxHi[row] += 1e-4f;
        }
        for (int n = 0; n < count; ++n) {
            const TOkLab &e = m_lab[list[std::size_t(n)]];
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
            least[std::size_t(n)] = dmin;
            bound = std::min(bound, dmax);
        }
        bound = bound * (1.0f + 1e-4f) + 1e-7f;
    }
    std::vector<std::uint8_t> kept;
    for (int n = 0; n < count; ++n) {
        if (least[std::size_t(n)] <= bound)
            kept.push_back(list[std::size_t(n)]);
    }
    if (kept.size() == 1)
        return (1u << 23) | kept.front();
    const std::uint32_t offset = std::uint32_t(m_pool.size());
    m_pool.insert(m_pool.end(), kept.begin(), kept.end());
    return std::uint32_t(kept.size()) << 23 | offset;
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
        // The search list sits at the pool's start; copy it, as the pool may move.
        const std::vector<std::uint8_t> all(m_pool.begin(), m_pool.begin() + m_baseCount);
        coarse = candidates(all.data(), int(all.size()), lo, hi);
    }
    if ((coarse >> 23) == 1)
        return m_fine[std::size_t(cell)] = coarse;
    const int side = 256 >> FineBits;
    int lo[3], hi[3];
    for (int ch = 0; ch < 3; ++ch) {
        lo[ch] = fine[ch] * side;
        hi[ch] = lo[ch] + side - 1;
    }
    const std::vector<std::uint8_t> from(m_pool.begin() + (coarse & OffsetMask),
                                         m_pool.begin() + (coarse & OffsetMask) + (coarse >> 23));
    return m_fine[std::size_t(cell)] = candidates(from.data(), int(from.size()), lo, hi);
}

std::uint8_t TColorMatcher::nearest(TRgb colour) const
{
    const int cell = (colour.Red >> (8 - FineBits)) << (2 * FineBits)
        | (colour.Green >> (8 - FineBits)) << FineBits | (colour.Blue >> (8 - FineBits));
    std::uint32_t word = m_fine[std::size_t(cell)];
    if (word == 0)
        word = buildCell(cell);
    const std::uint32_t count = word >> 23;
    if (count == 1)
        return std::uint8_t(word & OffsetMask);
    const std::uint8_t *list = m_pool.data() + (word & OffsetMask);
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
    return best;
}

std::uint8_t TColorMatcher::nearestLinear(float r, float g, float b) const
{
    return nearest(TRgb {LinearToSrgb(r), LinearToSrgb(g), LinearToSrgb(b)});
}
