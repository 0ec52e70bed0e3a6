#include "core/Procs.h"
#include "support/TestFixture.h"

#include <cstdlib>
#include <cstring>

class CelOps : public CoreTest
{
protected:
    // A texture whose cels are told apart by colour, transparency and a pixel value.
    TTexture lettered(int count)
    {
        TTexture texture;
        CurrentMatKind = mkTexture;
        Automip = 2;
        InitTexture(texture);
        texture.CelCount = std::uint16_t(count);
        for (int c = 1; c <= count; ++c) {
            TCel &cel = texture.cel(c);
            cel.Color = std::uint8_t(c);
            cel.Transparent = c % 2 == 0;
            cel.OwnPalette = c == 2;
            for (int l = 1; l <= 2; ++l) {
                cel.level(l) = NewCelImage(4 >> (l - 1), 4 >> (l - 1));
                cel.level(l).fill(uint(10 * c + l));
            }
        }
        return texture;
    }
    static QList<int> colours(const TTexture &texture)
    {
        QList<int> result;
        for (int c = 1; c <= texture.CelCount; ++c) {
            const TCel &cel = texture.cel(c);
            EXPECT_EQ(cel.Transparent, cel.Color % 2 == 0);
            EXPECT_EQ(cel.OwnPalette, cel.Color == 2);
            EXPECT_EQ(cel.level(2).pixelIndex(0, 0), 10 * cel.Color + 2);
            result << cel.Color;
        }
        return result;
    }
};

TEST_F(CelOps, AppendInsertDelete)
{
    TTexture texture = lettered(3);
    InsertCel(texture, 2);
    EXPECT_EQ(colours(texture), (QList<int> {1, 2, 2, 3}));
    texture.cel(3).level(1).fill(0); // copies do not share pixels
    EXPECT_EQ(texture.cel(2).level(1).pixelIndex(0, 0), 21);

    texture = lettered(3);
    DeleteCel(texture, 2);
    EXPECT_EQ(colours(texture), (QList<int> {1, 3}));
    EXPECT_TRUE(texture.cel(3).level(1).isNull());
    DeleteCel(texture, 2); // the last cel: nothing moves, its images are emptied
    EXPECT_EQ(colours(texture), (QList<int> {1}));
    EXPECT_TRUE(texture.cel(2).level(2).isNull());
    EXPECT_TRUE(messages.empty());
    DeleteCel(texture, 1);
    EXPECT_EQ(texture.CelCount, 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("You must keep at least 1 cel!"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(messages[0].icon, MsgIcon::Error);

    texture = lettered(29);
    AppendCel(texture);
    EXPECT_EQ(texture.CelCount, 30);
    EXPECT_EQ(texture.cel(30).Color, 29);
    messages.clear();
    AppendCel(texture);
    InsertCel(texture, 1);
    EXPECT_EQ(texture.CelCount, 30);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text,
              QStringLiteral("MAT textures with more than 30 cels are not supported!"));
    EXPECT_EQ(messages[1].caption, QStringLiteral("Warning"));
}

TEST_F(CelOps, GeneratedLevelsHaveZeroRowPadding)
{
    // Levels under four pixels wide have padded rows, which BMPs are written with. Freed memory
    // full of 0xAB lies where the level is most likely allocated, so old heap bytes would show.
    for (const QSize ancestorSize : {QSize(4, 4), QSize(2, 8), QSize(6, 2)}) {
        QImage ancestor = NewCelImage(ancestorSize.width(), ancestorSize.height());
        ancestor.fill(7);
        const QSize levelSize = ancestorSize / 2;
        const qsizetype bytes = qsizetype(4) * levelSize.height();
        void *stale = nullptr;
        // The pick and the box filter each allocate their level.
        for (const bool box : {false, true}) {
            std::memset(stale = std::malloc(std::size_t(bytes)), 0xAB, std::size_t(bytes));
            std::free(stale);
            QImage level;
            if (box)
                GenerateMipmapBox(ancestor, level, TColorMap {}, false);
            else
                GenerateMipmap(ancestor, level, 0);
            ASSERT_EQ(level.bytesPerLine(), 4);
            for (int y = 0; y < level.height(); ++y)
                for (int x = level.width(); x < 4; ++x)
                    EXPECT_EQ(level.constScanLine(y)[x], 0)
                        << box << ancestorSize.width() << y << x;
        }
    }
}

TEST_F(CelOps, GenerateMipmapTakesOnePixelOfEachBlock)
{
    struct Case
    {
        QSize ancestor;
        QSize level;
    } sizes[] = {{{64, 32}, {32, 16}}, {{1, 8}, {1, 4}}, {{1, 1}, {1, 1}}, {{8, 1}, {4, 1}}};
    for (std::uint8_t align : {0, 1}) {
        AutomipAlign = align;
        for (const Case &c : sizes) {
            QImage ancestor = NewCelImage(c.ancestor.width(), c.ancestor.height());
            QList<QRgb> palette(256, qRgb(1, 2, 3));
            ancestor.setColorTable(palette);
            for (int y = 0; y < ancestor.height(); ++y)
                for (int x = 0; x < ancestor.width(); ++x)
                    ancestor.setPixel(x, y, uint((x + 3 * y) & 0xFF));
            QImage level;
            GenerateMipmap(ancestor, level);
            ASSERT_EQ(level.size(), c.level);
            EXPECT_EQ(level.colorTable(), palette);
            for (int y = 0; y < level.height(); ++y)
                for (int x = 0; x < level.width(); ++x) {
                    // A one-pixel side has no odd pixel: it takes its only one.
                    const int ax = ancestor.width() > 1 ? 2 * x + align : 0;
                    const int ay = ancestor.height() > 1 ? 2 * y + align : 0;
                    ASSERT_EQ(level.pixelIndex(x, y), ancestor.pixelIndex(ax, ay));
                }
        }
    }
}

namespace {

// Entries 1 black, 2 white, 3 the grey of half the light (sRGB 188), 4 the grey halfway in sRGB
// numbers (128); 0 black; every other entry pure red, far from all of them.
TColorMap greysMap()
{
    TColorMap map;
    map.fill(TRgb {255, 0, 0});
    map[0] = TRgb {0, 0, 0};
    map[1] = TRgb {0, 0, 0};
    map[2] = TRgb {255, 255, 255};
    map[3] = TRgb {188, 188, 188};
    map[4] = TRgb {128, 128, 128};
    return map;
}

QImage blockImage(std::initializer_list<std::array<uint, 4>> blocks)
{
    // Blocks side by side: top-left, top-right, bottom-left, bottom-right.
    QImage image = NewCelImage(2 * int(blocks.size()), 2);
    int x = 0;
    for (const auto &block : blocks) {
        image.setPixel(x, 0, block[0]);
        image.setPixel(x + 1, 0, block[1]);
        image.setPixel(x, 1, block[2]);
        image.setPixel(x + 1, 1, block[3]);
        x += 2;
    }
    return image;
}

} // namespace

TEST_F(CelOps, TheBoxFilterAveragesInLinearLight)
{
    const QImage ancestor = blockImage({
        {1, 2, 2, 1}, // black and white: half the light is 188, not 128
        {3, 3, 3, 3}, // a flat block keeps its entry
        {0, 0, 2, 2}, // index 0 counts as its colour in an opaque cel
        {0, 0, 0, 0}, // ... and never comes back: black is entry 1
        {2, 2, 2, 0}, // in a transparent cel any 0 keeps the block transparent
    });
    const struct
    {
        bool transparent;
        std::array<int, 5> expected;
    } cases[] = {{false, {3, 3, 3, 1, -1}}, {true, {3, 3, 0, 0, 0}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.transparent);
        QImage level;
        GenerateMipmapBox(ancestor, level, greysMap(), c.transparent);
        ASSERT_EQ(level.size(), QSize(5, 1));
        EXPECT_EQ(level.colorTable(), ancestor.colorTable());
        for (int x = 0; x < 5; ++x) {
            if (c.expected[x] >= 0) {
                EXPECT_EQ(level.pixelIndex(x, 0), c.expected[x]) << x;
            }
        }
    }
    QImage none = NewCelImage(2, 2);
    GenerateMipmapBox(QImage(), none, greysMap(), false);
    EXPECT_TRUE(none.isNull());
}

TEST_F(CelOps, GenerateLevelsByFilter)
{
    TCel cel;
    cel.level(1) = NewCelImage(8, 1);
    for (int x = 0; x < 8; ++x)
        cel.level(1).setPixel(x, 0, x % 2 ? 2 : 1); // black, white, black, white, ...
    GenerateLevels(cel, 3, 1, mfBox, greysMap());
    ASSERT_EQ(cel.level(3).size(), QSize(2, 1));
    EXPECT_EQ(cel.level(2).pixelIndex(0, 0), 3);
    EXPECT_EQ(cel.level(3).pixelIndex(1, 0), 3);

    // The pick filter is GenerateLevels with its alignment.
    GenerateLevels(cel, 2, 1, mfPick, greysMap());
    EXPECT_EQ(cel.level(2).pixelIndex(0, 0), 2);
}
