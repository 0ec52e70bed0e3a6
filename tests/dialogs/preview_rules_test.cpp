#include "dialogs/PreviewRules.h"

#include <gtest/gtest.h>

TEST(PreviewRules, MulDivRoundsToNearestWithHalvesAwayFromZero)
{
    const struct
    {
        int a, b, c, result;
    } cases[] = {
        {128, 153, 256, 77}, // 76.5
        {128, 141, 256, 71}, // 70.5
        {100, 141, 300, 47}, {10, 10, 3, 33}, // 33.3
        {20, 10, 3, 67}, // 66.7
        {1, 153, 4096, 0},   {-128, 153, 256, -77},
        {5, 7, 0, 0},        {4096, 4096, 4096, 4096}, // the product needs more than 32 bits
    };
    for (const auto &c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << " * " << c.b << " / " << c.c;
}

TEST(PreviewRules, PicturesAreShrunkFromTheCornerOrCentredAtTheirSize)
{
    const QRect box(0, 0, 153, 141); // the paint box at its smallest
    const struct
    {
        QSize picture;
        QRect area;
        QRect drawn;
    } cases[] = {
        // Larger: the proportionally larger side fills the box, drawn from its corner.
        {{256, 128}, box, {0, 0, 153, 77}},
        {{128, 256}, box, {0, 0, 71, 141}},
        {{512, 512}, box, {0, 0, 141, 141}},
        {{4096, 4096}, box, {0, 0, 141, 141}},
        {{4096, 2048}, box, {0, 0, 153, 77}},
        {{160, 100}, box, {0, 0, 153, 96}}, // wider only
        {{100, 160}, box, {0, 0, 88, 141}}, // taller only
        {{160, 150}, box, {0, 0, 150, 141}}, // wider than high, yet the height decides
        {{4096, 1}, box, {0, 0, 153, 1}}, // never thinner than a pixel
        {{512, 512}, {0, 0, 153, 400}, {0, 0, 153, 153}}, // a box higher than wide
        {{256, 256}, {10, 20, 153, 141}, {10, 20, 141, 141}},
        // Fitting: centred at its own size, halves cut toward zero.
        {{64, 64}, box, {44, 38, 64, 64}},
        {{153, 141}, box, {0, 0, 153, 141}},
        {{1, 1}, box, {76, 70, 1, 1}},
        {{150, 140}, box, {1, 0, 150, 140}},
        {{64, 32}, {10, 20, 153, 141}, {54, 74, 64, 32}},
        // Nothing to draw.
        {{0, 0}, box, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PreviewRect(c.picture, c.area), c.drawn)
            << c.picture.width() << " x " << c.picture.height() << " in " << c.area.width() << " x "
            << c.area.height();
    }
}

TEST(PreviewRules, TextWiderThanTheBoxIsCentredTowardZero)
{
    // (153 - 200) / 2 is -23.5: cut toward zero, -23.
    EXPECT_EQ(CentredRect({200, 16}, QRect(0, 0, 153, 141)), QRect(-23, 62, 200, 16));
    EXPECT_EQ(CentredRect({60, 15}, QRect(0, 0, 153, 141)), QRect(46, 63, 60, 15));
}

TEST(PreviewRules, ThePreviewWindowEnlargesSmallPicturesByWholeFactors)
{
    const struct
    {
        QSize picture;
        int zoom;
    } cases[] = {
        {{64, 64}, 4}, {{16, 16}, 16}, {{64, 32}, 4}, {{8, 200}, 1},
        {{100, 10}, 2}, {{256, 256}, 1}, {{1024, 16}, 1}, {{0, 0}, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PreviewFormZoom(c.picture), c.zoom) << c.picture.width() << "x" << c.picture.height();
}
