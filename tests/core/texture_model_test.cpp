/*
 * Checks how InitTexture and ResetTexture fill a TTexture from the global settings Automip,
 * AutoTransparent and CurrentMatKind, which each test sets before the call. It also checks the
 * blank indexed image NewCelImage returns. The difference tested is that a second init keeps the
 * cels' pixels, while a reset empties them.
 */
#include "core/Procs.h"
#include "support/TestFixture.h"

class TextureModel : public CoreTest
{
};

TEST_F(TextureModel, InitTakesTheSettings)
{
    Automip = 3;
    AutoTransparent = true;
    CurrentMatKind = mkTexture;
    TTexture texture;
    texture.CelCount = 12;
    // Cel 30 lies past the 12 cels in use. Its expected cleared colour and palette flag show that
    // init resets every cel in the texture.
    texture.cel(30).Color = 9;
    texture.cel(30).OwnPalette = true;
    InitTexture(texture);
    EXPECT_EQ(texture.CelCount, 1);
    EXPECT_EQ(texture.LevelCount, 3);
    EXPECT_TRUE(texture.AutoMipmaps);
    EXPECT_EQ(texture.Kind, mkTexture);
    for (const TCel &cel : texture.Cels) {
        EXPECT_TRUE(cel.Transparent);
        EXPECT_EQ(cel.Color, 0);
        EXPECT_FALSE(cel.OwnPalette);
    }

    // Automip 3 gave three levels with automatic mipmaps on; 1 gives one level with them off.
    Automip = 1;
    InitTexture(texture);
    EXPECT_FALSE(texture.AutoMipmaps);
    EXPECT_EQ(texture.LevelCount, 1);
}

TEST_F(TextureModel, InitKeepsImagesResetEmptiesThemAndFollowsCurrentKind)
{
    TTexture texture;
    CurrentMatKind = mkTexture;
    InitTexture(texture);
    texture.CelCount = 12;
    for (TCel &cel : texture.Cels)
        for (QImage &image : cel.Levels) {
            image = NewCelImage(8, 4);
            image.fill(7);
        }

    // The second init keeps the 8 x 4 images filled with index 7. Only ResetTexture below makes
    // them null and takes Kind from CurrentMatKind.
    InitTexture(texture);
    EXPECT_EQ(texture.cel(12).level(4).size(), QSize(8, 4));
    EXPECT_EQ(texture.cel(12).level(4).pixelIndex(3, 3), 7);

    CurrentMatKind = mkColor;
    texture.CelCount = 12;
    ResetTexture(texture);
    EXPECT_EQ(texture.CelCount, 1);
    EXPECT_EQ(texture.Kind, mkColor);
    for (const TCel &cel : texture.Cels)
        for (const QImage &image : cel.Levels)
            EXPECT_TRUE(image.isNull());
}

TEST_F(TextureModel, NewCelImageHasABlackPaletteOf256)
{
    // The image is 8-bit indexed with a 256-entry palette, and its last entry is black.
    const QImage image = NewCelImage(4, 2);
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.colorCount(), 256);
    EXPECT_EQ(image.color(255), qRgb(0, 0, 0));
}
