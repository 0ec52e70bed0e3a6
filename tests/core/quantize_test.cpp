/*
 * Checks the conversions between sRGB, linear light and a perceptual space, then the nearest-entry
 * matcher, QuantizeImage and ResizeTrueColor built on them. BruteNearest is the reference: it
 * tries every entry, and both TColorMatcher and the quantized images are checked against it.
 * Inputs come from fixed seeds, so every run sees the same maps and pixels. Entry 0 is kept for
 * transparency: opaque pixels must never take it, and pixels with alpha below one half always do.
 * averageMiss judges dithering by the mean linear light of a flat area.
 */
#include "core/Procs.h"
#include "core/Quantize.h"
#include "support/TestFixture.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace {

// Entry 0 is random too. Draws inside braces are sequenced left to right, so one seed gives the
// same map everywhere.
TColorMap randomMap(std::mt19937 &random, int lo, int hi)
{
    std::uniform_int_distribution<int> value(lo, hi);
    TColorMap map {};
    for (TRgb &entry : map)
        entry = TRgb {std::uint8_t(value(random)), std::uint8_t(value(random)),
                      std::uint8_t(value(random))};
    return map;
}

// The nearest entry among 1..255 by trying them all, lowest index first.
class BruteNearest
{
public:
    BruteNearest(const TColorMap &map, TColorDistance distance)
        : m_map(map)
        , m_distance(distance)
    {
        // Point 0 is converted as well, though the search skips it.
        for (int i = 0; i < 256; ++i)
            m_points[i] = ToPerceptual(map[i]);
    }

    std::uint8_t operator()(TRgb colour) const
    {
        // Starting at 1 and replacing only on a strictly smaller distance keeps the lowest index
        // among equals and never returns 0.
        std::uint8_t best = 1;
        if (m_distance == TColorDistance::Rgb) {
            // Any RGB distance is at most 3 * 255 squared = 195075, so entry 1 always replaces
            // this starting value.
            int bestDistance = std::numeric_limits<int>::max();
            for (int i = 1; i < 256; ++i) {
                const int r = colour.Red - m_map[i].Red;
                const int g = colour.Green - m_map[i].Green;
                const int b = colour.Blue - m_map[i].Blue;
                const int d = r * r + g * g + b * b;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = std::uint8_t(i);
                }
            }
            return best;
        }
        // The perceptual rule uses squared Euclidean distance between ToPerceptual points, with
        // the same tie rule.
        const TPerceptual x = ToPerceptual(colour);
        float bestDistance = std::numeric_limits<float>::max();
        for (int i = 1; i < 256; ++i) {
            const float l = x.L - m_points[i].L;
            const float a = x.a - m_points[i].a;
            const float b = x.b - m_points[i].b;
            const float d = l * l + a * a + b * b;
            if (d < bestDistance) {
                bestDistance = d;
                best = std::uint8_t(i);
            }
        }
        return best;
    }

private:
    TColorMap m_map;
    TColorDistance m_distance;
    TPerceptual m_points[256];
};

// pixels must hold width * height values in row order. ARGB32 keeps alpha apart from colour, not
// premultiplied.
QImage trueColorImage(int width, int height, const std::vector<QRgb> &pixels)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, pixels[std::size_t(y * width + x)]);
    return image;
}

QRgb rgbOf(TRgb c)
{
    return qRgb(c.Red, c.Green, c.Blue);
}

// Tests loop over this list so that each rule is checked under both distances.
const TColorDistance Distances[] = {TColorDistance::Perceptual, TColorDistance::Rgb};

} // namespace

TEST(ColorConversion, SrgbAndLinearLight)
{
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(LinearToSrgb(SrgbToLinear(std::uint8_t(v))), v);
    EXPECT_EQ(SrgbToLinear(0), 0.0f);
    EXPECT_EQ(SrgbToLinear(255), 1.0f);
    // Half of full light in linear terms is 188 in sRGB, the grey the checkerboard shrink expects.
    EXPECT_EQ(LinearToSrgb(0.5f), 188); // mid-grey in linear light
    // Values below 0 go to 0, above 1 go to 255, and NaN goes to 0.
    EXPECT_EQ(LinearToSrgb(-1.0f), 0);
    EXPECT_EQ(LinearToSrgb(2.0f), 255);
    EXPECT_EQ(LinearToSrgb(std::numeric_limits<float>::quiet_NaN()), 0);

    // White and pure red: CIELab's values, red's a and b scaled down as a saturated colour's
    // are; a grey-blue has its small a stretched by half and its chroma barely scaled.
    const struct
    {
        TRgb colour;
        float L, a, b;
    } points[] = {
        {{255, 255, 255}, 100.0f, 0.0f, 0.0f},
        {{255, 0, 0}, 53.2408f, 36.5343f, 30.6545f},
        {{100, 110, 130}, 46.2747f, 1.0877f, -9.8485f},
    };
    for (const auto &expected : points) {
        const TPerceptual point = ToPerceptual(expected.colour);
        EXPECT_NEAR(point.L, expected.L, 2e-3);
        EXPECT_NEAR(point.a, expected.a, 2e-3);
        EXPECT_NEAR(point.b, expected.b, 2e-3);
    }
}

TEST(ColorMatcher, AgreesWithTryingEveryEntry)
{
    // The seed fixes the maps and all 20000 colours, so a failure repeats.
    std::mt19937 random(15);
    std::uniform_int_distribution<int> byte(0, 255);
    // Spread, clustered (many entries per cell) and ramped maps with repeated entries.
    std::vector<TColorMap> maps {randomMap(random, 0, 255), randomMap(random, 100, 140),
                                 rampColorMap()};
    // Duplicate entries force a tie, where the matcher must pick the lower index just as the brute
    // search does.
    maps[0][200] = maps[0][17];
    maps[1][9] = maps[1][250];
    for (TColorDistance distance : Distances) {
        for (const TColorMap &map : maps) {
            const TColorMatcher matcher(map, distance);
            const BruteNearest brute(map, distance);
            for (int n = 0; n < 20000; ++n) {
                const TRgb colour {std::uint8_t(byte(random)), std::uint8_t(byte(random)),
                                   std::uint8_t(byte(random))};
                // ASSERT stops at the first disagreement and prints the colour that caused it.
                ASSERT_EQ(matcher.nearest(colour), brute(colour))
                    << int(colour.Red) << "," << int(colour.Green) << "," << int(colour.Blue);
            }
        }
    }
}

TEST(ColorMatcher, TiesGoToTheLowerIndexAndEntryZeroIsNeverChosen)
{
    TColorMap map {};
    for (TRgb &entry : map)
        entry = {255, 0, 255};
    map[0] = {50, 50, 50};
    // Entries 4 and 7 are equal, every other entry outside 0, 4, 7 and 9 is magenta, and entry 0
    // is an exact match that the search must skip.
    map[9] = {40, 40, 40};
    map[4] = {60, 60, 60};
    map[7] = {60, 60, 60};
    for (TColorDistance distance : Distances) {
        const TColorMatcher matcher(map, distance);
        // Entry 0 is the exact colour, but only 1..255 take part.
        EXPECT_NE(matcher.nearest({50, 50, 50}), 0) << int(distance);
        EXPECT_EQ(matcher.nearest({60, 60, 60}), 4) << int(distance);
        // Magenta is held by many entries, and the lowest of them, 1, wins.
        EXPECT_EQ(matcher.nearest({255, 0, 255}), 1) << int(distance);
        // nearestLinear takes components already in linear light, so SrgbToLinear(40) must find
        // the grey 40 at 9.
        EXPECT_EQ(matcher.nearestLinear(SrgbToLinear(40), SrgbToLinear(40), SrgbToLinear(40)), 9);
    }
    // Equally far in RGB: 50 lies midway between 40 and 60.
    EXPECT_EQ(TColorMatcher(map, TColorDistance::Rgb).nearest({50, 50, 50}), 4);
}

TEST(ColorMatcher, NearestOfSomeColoursStaysPut)
{
    // What "nearest" means, pinned on the ramp map (the agreement with trying every entry is
    // tested above): a change of either distance shows here first.
    const TColorMap map = rampColorMap();
    const struct
    {
        TRgb colour;
        int perceptual;
        int rgb;
    } cases[] = {
        {{100, 110, 130}, 154, 138}, {{60, 10, 12}, 171, 139}, {{255, 255, 255}, 114, 170},
        {{0, 0, 0}, 158, 113},       {{0, 128, 128}, 122, 84}, {{255, 128, 0}, 149, 169},
        {{200, 180, 160}, 140, 158}, {{30, 40, 90}, 178, 128},
    };
    const TColorMatcher perceptual(map, TColorDistance::Perceptual);
    const TColorMatcher rgb(map, TColorDistance::Rgb);
    for (const auto &c : cases) {
        EXPECT_EQ(perceptual.nearest(c.colour), c.perceptual)
            << int(c.colour.Red) << "," << int(c.colour.Green) << "," << int(c.colour.Blue);
        EXPECT_EQ(rgb.nearest(c.colour), c.rgb)
            << int(c.colour.Red) << "," << int(c.colour.Green) << "," << int(c.colour.Blue);
    }
}

TEST(QuantizeImage, EntryZeroIsNeverChosenForOpaquePixels)
{
    // Entry 0 is the very colour of the art, and the dithered error pushes towards it.
    std::mt19937 random(3);
    // Entry 0 is set to the centre of the art's colours, and every pixel lies within 12 of it per
    // channel.
    TColorMap map = randomMap(random, 0, 255);
    map[0] = {120, 90, 60};
    std::uniform_int_distribution<int> jitter(-12, 12);
    std::vector<QRgb> pixels;
    for (int i = 0; i < 32 * 32; ++i)
        pixels.push_back(qRgb(120 + jitter(random), 90 + jitter(random), 60 + jitter(random)));
    const QImage source = trueColorImage(32, 32, pixels);
    for (TColorDistance distance : Distances) {
        for (TDither dither : {TDither::None, TDither::FloydSteinberg, TDither::Ordered}) {
            // Starting at true checks that QuantizeImage sets the flag, not only that it leaves it
            // alone.
            bool anyTransparent = true;
            const QImage result = QuantizeImage(source, map, {distance, dither}, anyTransparent);
            EXPECT_FALSE(anyTransparent);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    ASSERT_NE(result.pixelIndex(x, y), 0) << int(distance) << " " << int(dither);
        }
    }
}

TEST(QuantizeImage, PixelsOnMapEntriesKeepTheirIndices)
{
    std::mt19937 random(7);
    const TColorMap map = randomMap(random, 0, 255);
    std::vector<QRgb> pixels;
    for (int i = 0; i < 256; ++i)
        pixels.push_back(rgbOf(map[std::size_t(i == 0 ? 1 : i)]));
    const QImage source = trueColorImage(16, 16, pixels);
    for (TColorDistance distance : Distances) {
        const BruteNearest brute(map, distance);
        bool anyTransparent = true;
        const QImage result = QuantizeImage(source, map, {distance, TDither::None}, anyTransparent);
        ASSERT_EQ(result.format(), QImage::Format_Indexed8);
        ASSERT_EQ(result.size(), source.size());
        EXPECT_EQ(result.colorTable(), ColorTable(map));
        EXPECT_FALSE(anyTransparent);
        for (int i = 0; i < 256; ++i) {
            // The expected index comes from the brute search, not i, because a random map may hold
            // duplicates, whose lower index wins.
            const int expected = brute(map[std::size_t(i == 0 ? 1 : i)]);
            EXPECT_EQ(result.pixelIndex(i % 16, i / 16), expected) << i;
        }
    }
}

TEST(QuantizeImage, AlphaBelowOneHalfIsTransparent)
{
    const TColorMap map = rampColorMap();
    const QImage source = trueColorImage(4, 1,
                                         {qRgba(10, 245, 5, 127), qRgba(10, 245, 5, 128),
                                          qRgba(10, 245, 5, 255), qRgba(0, 0, 0, 0)});
    for (TDither dither : {TDither::None, TDither::FloydSteinberg, TDither::Ordered}) {
        bool anyTransparent = false;
        const QImage result
            = QuantizeImage(source, map, {TColorDistance::Rgb, dither}, anyTransparent);
        EXPECT_TRUE(anyTransparent);
        // Alpha 127 is below one half and goes to 0. Alpha 128 and 255 both take the same colour
        // entry, so alpha does not change the colour choice.
        EXPECT_EQ(result.pixelIndex(0, 0), 0);
        EXPECT_EQ(result.pixelIndex(1, 0), 10);
        EXPECT_EQ(result.pixelIndex(2, 0), 10);
        EXPECT_EQ(result.pixelIndex(3, 0), 0);
    }
    // A premultiplied source says the same.
    bool anyTransparent = false;
    const QImage premultiplied = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The {} options are the defaults.
    const QImage result = QuantizeImage(premultiplied, map, {}, anyTransparent);
    EXPECT_TRUE(anyTransparent);
    EXPECT_EQ(result.pixelIndex(0, 0), 0);
    EXPECT_NE(result.pixelIndex(1, 0), 0);

    // No pixel below one half: nothing transparent.
    EXPECT_FALSE(QuantizeImage(source.copy(1, 0, 2, 1), map, {}, anyTransparent).isNull());
    EXPECT_FALSE(anyTransparent);
    // A null source gives a null result.
    EXPECT_TRUE(QuantizeImage(QImage(), map, {}, anyTransparent).isNull());
}

TEST(QuantizeImage, TrueColorMeansNotEightBitIndexed)
{
    const struct
    {
        QImage::Format format;
        bool trueColor;
    } cases[] = {
        {QImage::Format_Indexed8, false},  {QImage::Format_RGB32, true},
        {QImage::Format_ARGB32, true},     {QImage::Format_RGB888, true},
        {QImage::Format_Grayscale8, true}, {QImage::Format_Alpha8, true},
        {QImage::Format_Mono, true},       {QImage::Format_RGBA64, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsTrueColor(QImage(2, 2, c.format)), c.trueColor) << int(c.format);
    EXPECT_FALSE(IsTrueColor(QImage()));
}

namespace {

// The average light of a flat area, in linear light, against the colour asked for.
double averageMiss(const QImage &result, const TColorMap &map, QRgb flat)
{
    // Sums are kept per channel in linear light, where dithered pixels must average to the wanted
    // colour.
    double sum[3] = {0, 0, 0};
    for (int y = 0; y < result.height(); ++y) {
        for (int x = 0; x < result.width(); ++x) {
            const TRgb &entry = map[std::size_t(result.pixelIndex(x, y))];
            sum[0] += SrgbToLinear(entry.Red);
            sum[1] += SrgbToLinear(entry.Green);
            sum[2] += SrgbToLinear(entry.Blue);
        }
    }
    const double wanted[3]
        = {SrgbToLinear(std::uint8_t(qRed(flat))), SrgbToLinear(std::uint8_t(qGreen(flat))),
           SrgbToLinear(std::uint8_t(qBlue(flat)))};
    const double area = double(result.width()) * result.height();
    double worst = 0;
    for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(sum[c] / area - wanted[c]));
    return worst;
}

} // namespace

TEST(QuantizeImage, DitheringKeepsTheAverageOfAFlatArea)
{
    // Two greys and a red and a blue, the rest far away; flat areas between two of them. The
    // ordered pattern mixes entries however far apart, to half a 64th of the step (0.0045 here).
    TColorMap map {};
    for (TRgb &entry : map)
        entry = {0, 255, 0};
    map[1] = {60, 60, 60};
    map[2] = {200, 200, 200};
    map[3] = {200, 30, 30};
    map[4] = {30, 30, 200};
    // A third of the way from the red to the blue in linear light.
    const auto between = [](std::uint8_t a, std::uint8_t b) {
        // Weighting a twice and b once gives the point a third of the way from a to b.
        return LinearToSrgb((2 * SrgbToLinear(a) + SrgbToLinear(b)) / 3);
    };
    const QRgb flats[] = {qRgb(100, 100, 100), qRgb(140, 140, 140), qRgb(185, 185, 185),
                          qRgb(between(200, 30), 30, between(30, 200))};
    // Floyd-Steinberg keeps to entries near each pixel's colour: it mixes the steps of a map as
    // close as a real one (a grey ramp of 20 steps, reds and blues 40 apart).
    TColorMap close = map;
    close[1] = {90, 90, 90};
    close[2] = {110, 110, 110};
    close[3] = {130, 130, 130};
    close[4] = {150, 60, 60};
    close[5] = {110, 60, 110};
    const QRgb closeFlats[] = {qRgb(97, 97, 97), qRgb(104, 104, 104), qRgb(122, 122, 122),
                               qRgb(between(150, 110), 60, between(60, 110))};
    for (TColorDistance distance : Distances) {
        for (int n = 0; n < 4; ++n) {
            const QImage source = trueColorImage(64, 64, std::vector<QRgb>(64 * 64, flats[n]));
            bool anyTransparent = false;
            const QImage plain
                = QuantizeImage(source, map, {distance, TDither::None}, anyTransparent);
            // Without dithering the area takes one entry, far off.
            EXPECT_GT(averageMiss(plain, map, flats[n]), 0.03) << n;
            const QImage ordered
                = QuantizeImage(source, map, {distance, TDither::Ordered}, anyTransparent);
            EXPECT_LT(averageMiss(ordered, map, flats[n]), 0.005) << n << " " << int(distance);
            const QImage closeSource
                = trueColorImage(64, 64, std::vector<QRgb>(64 * 64, closeFlats[n]));
            const QImage diffused = QuantizeImage(
                closeSource, close, {distance, TDither::FloydSteinberg}, anyTransparent);
            EXPECT_LT(averageMiss(diffused, close, closeFlats[n]), 0.004)
                << n << " " << int(distance);
        }
    }
}

TEST(ResizeTrueColor, AveragesInLinearLightWithoutBleeding)
{
    // A 2:1 shrink of a black and white checkerboard is mid-grey in linear light.
    QImage checker(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            checker.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QImage grey = ResizeTrueColor(checker, QSize(4, 4));
    ASSERT_EQ(grey.size(), QSize(4, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(grey.pixel(x, y), qRgb(188, 188, 188)) << x << "," << y;

    // A transparent pixel lends no colour: red beside transparent green stays red, half covered.
    const QImage pair = trueColorImage(2, 1, {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 0)});
    // The colour is weighted by alpha, so only red counts. The mean alpha of 255 and 0 is 127.5,
    // which rounds to 128.
    EXPECT_EQ(ResizeTrueColor(pair, QSize(1, 1)).pixel(0, 0), qRgba(255, 0, 0, 128));

    // Enlarging blends smoothly from end to end, in linear light.
    const QImage ends = trueColorImage(2, 1, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Centres map back as (x + 0.5) / 2 - 0.5, giving -0.25, 0.25, 0.75 and 1.25. The ends clamp
    // to 0 and 1.
    const QImage ramp = ResizeTrueColor(ends, QSize(4, 1));
    const int expected[] = {0, LinearToSrgb(0.25f), LinearToSrgb(0.75f), 255};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(qRed(ramp.pixel(x, 0)), expected[x]) << x;
}

TEST(ResizeTrueColor, KeepsFlatColourAndSameSizeAtAnyScale)
{
    const QRgb flat = qRgba(37, 150, 222, 200);
    const QImage source = trueColorImage(7, 5, std::vector<QRgb>(35, flat));
    // Flat colour with partial alpha must come back exact at any scale, whether shrunk, enlarged
    // or uneven.
    for (QSize size : {QSize(3, 2), QSize(13, 11), QSize(1, 1), QSize(20, 3)}) {
        const QImage result = ResizeTrueColor(source, size);
        ASSERT_EQ(result.size(), size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(result.pixel(x, y), flat) << size.width() << "x" << size.height();
    }
    std::mt19937 random(3);
    std::vector<QRgb> pixels;
    for (int i = 0; i < 64; ++i)
        pixels.push_back(random() | 0xff000000u);
    const QImage noise = trueColorImage(8, 8, pixels);
    EXPECT_EQ(ResizeTrueColor(noise, noise.size()), noise);

    EXPECT_TRUE(ResizeTrueColor(QImage(), QSize(4, 4)).isNull());
    // A null source or a zero side gives a null image.
    EXPECT_TRUE(ResizeTrueColor(noise, QSize(0, 4)).isNull());
}
