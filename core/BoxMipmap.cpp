// The box filter for generated mipmap levels: each 2 x 2 block averaged in linear light and
// mapped back onto the colour map.

#include "Procs.h"
#include "Procs_p.h"
#include "Quantize.h"

#include <algorithm>
#include <array>

namespace {

// A colour in linear light; it also serves as the running sum of a block's four colours before the
// division by 4.
struct LinearColor
{
    float r = 0, g = 0, b = 0;
};

// Each result pixel comes from a 2 x 2 block of the ancestor's indices. With `transparent`, any
// index 0 in the block makes the pixel 0, so transparent areas never fade into colour; otherwise
// the four linear colours are averaged and the nearest map entry is chosen.
void boxMipmap(const QImage &ancestor, QImage &target, const std::array<LinearColor, 256> &linear,
               const TColorMatcher &matcher, bool transparent)
{
    // A null ancestor clears the target rather than leaving an older level in it.
    if (ancestor.isNull()) {
        target = QImage();
        return;
    }
    QImage result = ProcsInternal::newMipmapLevel(ancestor);
    const int width = result.width();
    const int height = result.height();
    // A side of one pixel has no second pixel in the block: its only pixel counts twice.
    const int lastX = ancestor.width() - 1;
    const int lastY = ancestor.height() - 1;
    for (int y = 0; y < height; ++y) {
        // Clamping example: in a 1-pixel-high ancestor, lastY is 0, so rows 2y and 2y+1 both read
        // row 0.
        const uchar *top = ancestor.constScanLine(std::min(2 * y, lastY));
        const uchar *bottom = ancestor.constScanLine(std::min(2 * y + 1, lastY));
        uchar *to = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int left = std::min(2 * x, lastX);
            const int right = std::min(2 * x + 1, lastX);
            const uchar block[4] = {top[left], top[right], bottom[left], bottom[right]};
            if (transparent && std::find(block, block + 4, 0) != block + 4) {
                to[x] = 0;
                continue;
            }
            LinearColor sum;
            for (uchar index : block) {
                sum.r += linear[index].r;
                sum.g += linear[index].g;
                sum.b += linear[index].b;
            }
            to[x] = matcher.nearestLinear(sum.r / 4, sum.g / 4, sum.b / 4);
        }
    }
    // The target is replaced only once the whole level is built.
    target = std::move(result);
}

// The 256 entries are converted once per call, so the pixel loop reads a table instead of
// converting four colours per pixel.
std::array<LinearColor, 256> linearColors(const TColorMap &map)
{
    std::array<LinearColor, 256> linear;
    for (int i = 0; i < 256; ++i)
        linear[i]
            = {SrgbToLinear(map[i].Red), SrgbToLinear(map[i].Green), SrgbToLinear(map[i].Blue)};
    return linear;
}

} // namespace

void GenerateMipmapBox(const QImage &ancestor, QImage &target, const TColorMap &map,
                       bool transparent)
{
    const TColorMatcher matcher(map, TColorDistance::Perceptual);
    boxMipmap(ancestor, target, linearColors(map), matcher, transparent);
}

void GenerateLevels(TCel &cel, int levelCount, int align, TMipFilter filter, const TColorMap &map)
{
    // Filters other than the box go to the other GenerateLevels overload.
    if (filter != mfBox) {
        GenerateLevels(cel, levelCount, align);
        return;
    }
    // One matcher for every level: its search cache fills as colours come.
    const TColorMatcher matcher(map, TColorDistance::Perceptual);
    const std::array<LinearColor, 256> linear = linearColors(map);
    // Level n is built from level n - 1, so levels must be made in ascending order. A levelCount
    // below 2 makes none.
    for (int level = 2; level <= std::min(levelCount, MaxLevels); ++level)
        boxMipmap(cel.level(level - 1), cel.level(level), linear, matcher, cel.Transparent);
}
