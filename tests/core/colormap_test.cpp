#include "core/Procs.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

class ColorMaps : public CoreTest
{
};

TEST_F(ColorMaps, RecognisesAndReads)
{
    const TColorMap ramp = rampColorMap();
    const QString good = writeFile(QStringLiteral("good.cmp"), cmpBytes(ramp) + "trailing tables");
    QByteArray noBlank = cmpBytes(ramp);
    noBlank[3] = 'X';
    const QString bad = writeFile(QStringLiteral("bad.cmp"), noBlank);
    const QString tiny = writeFile(QStringLiteral("tiny.cmp"), QByteArray("CMP"));

    EXPECT_TRUE(IsColorMap(good));
    EXPECT_FALSE(IsColorMap(bad));
    EXPECT_FALSE(IsColorMap(tiny));
    EXPECT_FALSE(IsColorMap(path(QStringLiteral("missing.cmp"))));

    TColorMap map {};
    EXPECT_TRUE(ReadColorMap(good, map));
    EXPECT_EQ(map, ramp);
    map = ramp;
    EXPECT_FALSE(ReadColorMap(bad, map));
    EXPECT_EQ(map, ramp);
}

TEST_F(ColorMaps, AShortMapTakesOnlyTheEntriesInTheFile)
{
    const TColorMap ramp = rampColorMap();
    // 64 header bytes and ten and a half entries.
    const QString cut = writeFile(QStringLiteral("cut.cmp"), cmpBytes(ramp).left(64 + 32));
    TColorMap map = rampColorMap();
    ASSERT_TRUE(ReadColorMap(cut, map));
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(map[i], i < 10 ? ramp[i] : TRgb {}) << i;
    // Only the header: a colour map of black.
    ASSERT_TRUE(ReadColorMap(writeFile(QStringLiteral("head.cmp"), cmpBytes(ramp).left(64)), map));
    EXPECT_EQ(map, TColorMap {});
    // Cut inside the header: still a colour map, and still black.
    map = ramp;
    ASSERT_TRUE(ReadColorMap(writeFile(QStringLiteral("magic.cmp"), QByteArray("CMP 50")), map));
    EXPECT_EQ(map, TColorMap {});
}

TEST_F(ColorMaps, RenderCel)
{
    const TColorMap ramp = rampColorMap();
    PaletteFileName = writeFile(QStringLiteral("ramp.cmp"), cmpBytes(ramp));
    const QList<QRgb> rampTable = ColorTable(ramp);

    // A colour cel: 64 x 64 of its index through the colour map, or black without it.
    QImage display;
    RenderCel(17, nullptr, display);
    EXPECT_EQ(display.size(), QSize(64, 64));
    EXPECT_EQ(display.pixelIndex(0, 0), 17);
    EXPECT_EQ(display.pixelIndex(63, 63), 17);
    EXPECT_EQ(display.colorTable(), rampTable);
    ShowPalette = false;
    RenderCel(17, nullptr, display);
    EXPECT_EQ(display.colorTable(), QList<QRgb>(256, qRgb(0, 0, 0)));

    // A level with its own palette shows in it with ShowPalette off, through the map with it on.
    QImage level = NewCelImage(4, 2);
    level.setColorTable(QList<QRgb>(256, qRgb(1, 2, 3)));
    level.setPixel(3, 1, 200);
    RenderCel(0, &level, display);
    EXPECT_EQ(display.colorTable(), level.colorTable());
    ShowPalette = true;
    RenderCel(0, &level, display);
    EXPECT_EQ(display.size(), QSize(4, 2));
    EXPECT_EQ(display.pixelIndex(3, 1), 200);
    EXPECT_EQ(display.colorTable(), rampTable);
    EXPECT_EQ(level.color(200), qRgb(1, 2, 3)); // the source keeps its palette

    // A palette name that is no colour map keeps the map read last.
    PaletteFileName = path(QStringLiteral("missing.cmp"));
    RenderCel(5, nullptr, display);
    EXPECT_EQ(CurrentColorMap, ramp);
    EXPECT_EQ(display.colorTable(), rampTable);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ColorMaps, TheShippedDefaultMapIsAColourMap)
{
    TColorMap map {};
    ASSERT_TRUE(ReadColorMap(QStringLiteral(CELWRIGHT_SHIPPED_CMP), map));
    EXPECT_EQ(map[0], TRgb {});
    EXPECT_EQ(map[15], (TRgb {255, 255, 255}));
}
