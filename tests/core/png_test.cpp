// PNG as an equal of BMP, sides suggested for images that are no power of 2, and the import
// options: resizing and mapping true colour onto a colour map.

#include "core/Procs.h"
#include "core/Procs_p.h"
#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"
#include "support/PngBuilder.h"
#include "support/TestFixture.h"

#include <QtEndian>

namespace {

// A 3-colour map at 1..3 (red, green, blue); every other entry grey 128.
TColorMap threeColourMap()
{
    // Filling first leaves entry 0 and 4..255 grey, so only 1..3 hold pure primaries, and a red,
    // green or blue pixel has an exact entry to land on.
    TColorMap map;
    map.fill(TRgb {128, 128, 128});
    map[1] = TRgb {255, 0, 0};
    map[2] = TRgb {0, 255, 0};
    map[3] = TRgb {0, 0, 255};
    return map;
}

} // namespace

// Every test reuses one texture. Because load resets it first, level() always shows the latest
// load's result, and that result is a null image after a refusal.
class PngImport : public CoreTest
{
protected:
    // Loads a file into cel 1, level 1 of a fresh texture, quietly.
    bool load(const QString &file, const TImportOptions &options = {}, const TColorMap &map = {},
              TImportReport *report = nullptr)
    {
        // Resetting here keeps an earlier successful load from leaving an image behind, which the
        // null-level checks after each refusal depend on.
        InitTexture(texture);
        error.clear();
        // Cel 1, level 1 is the slot that level() reads. The true passed to reported is the quiet
        // form that leaves the refusal text in error; the refusal test also calls reported with
        // false to get the message box.
        return reported(LoadCelBmp(texture, file, 1, 1, true, options, map, report), true, error);
    }
    const QImage &level() const { return texture.cel(1).level(1); }

    TTexture texture;
    QString error;
};

// The same pattern written as BMP and as PNG must decode to equal pixels and an equal colour
// table, so PNG needs no separate expectations.
TEST_F(PngImport, AnEightBitPngLoadsAsTheSameBmpDoes)
{
    ASSERT_TRUE(load(writeFile("a.bmp", patternBmp(8, 4, 3)))) << error.toStdString();
    const QImage fromBmp = level();
    ASSERT_TRUE(load(writeFile("a.png", patternPng(8, 4, 3)))) << error.toStdString();
    EXPECT_EQ(level(), fromBmp);
    EXPECT_EQ(level().colorTable(), fromBmp.colorTable());
    EXPECT_TRUE(texture.cel(1).OwnPalette);
    // The cel's Color must be the index found at pixel 0,0 of the decoded image.
    EXPECT_EQ(texture.cel(1).Color, PixelIndexAt(fromBmp, 0, 0));
}

TEST_F(PngImport, AShortPaletteIsPaddedWithBlack)
{
    // The 16 bytes fill the builder's default 4 x 4 grid, the same default the true-colour case's
    // 4 * 4 * 3 bytes assume. Row 1 starts at byte 4, which is 02, so pixel (0,1) is the third
    // palette entry.
    PngFields fields;
    fields.palette = {qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90)};
    fields.pixels = QByteArray::fromHex("00010200020100000102000001020001");
    ASSERT_TRUE(load(writeFile("short.png", pngBytes(fields)))) << error.toStdString();
    const QList<QRgb> table = level().colorTable();
    // A 3-entry palette still yields a full 256-entry table: entries 3..255 are black, and entries
    // 0..2 keep the file's colours.
    ASSERT_EQ(table.size(), 256);
    EXPECT_EQ(table[2], qRgb(70, 80, 90));
    EXPECT_EQ(table[3], qRgb(0, 0, 0));
    EXPECT_EQ(table[255], qRgb(0, 0, 0));
    EXPECT_EQ(PixelIndexAt(level(), 0, 1), 2);
}

TEST_F(PngImport, RefusalsKeepTheBmpTextsAndSayWhatTheImageIs)
{
    // Colour type 2 is RGB at 3 bytes per pixel, which is why there are 4 * 4 * 3 bytes.
    PngFields rgb;
    rgb.colorType = 2;
    rgb.pixels = QByteArray(4 * 4 * 3, '\x40');
    PngFields fourBit;
    // At 4 bits a pixel, a 4-pixel row packs into 2 bytes, giving 2 * 4 bytes for 4 rows.
    fourBit.bitDepth = 4;
    fourBit.palette = {qRgb(1, 2, 3), qRgb(4, 5, 6)};
    fourBit.pixels = QByteArray(2 * 4, '\x01');
    const QByteArray whole = patternPng(8, 8, 1);
    QByteArray badCrc = whole;
    // In PNG the last 12 bytes are the IEND chunk and the 4 before them are IDAT's CRC, so the
    // byte 20 from the end is IDAT data. The stored CRC then no longer matches.
    badCrc[whole.size() - 20] = char(badCrc[whole.size() - 20] ^ 0x55); // inside IDAT
    PngFields wide;
    wide.width = 300;
    wide.height = 200;
    wide.palette = {qRgb(1, 2, 3)};
    wide.pixels = QByteArray(300 * 200, '\0');
    BmpFields wideBmp;
    wideBmp.width = 48;
    wideBmp.height = 3;
    wideBmp.palette = QList<QRgb>(256, 0);
    wideBmp.pixels = QByteArray(48 * 3, '\0');
    // Dropping 30 bytes removes IEND's 12 bytes, IDAT's 4-byte CRC and the last 14 bytes of its
    // data, so the file ends inside IDAT. The text gives the length that remains.
    const QByteArray cutText
        = QStringLiteral("Damaged PNG: the file ends after %1 bytes, inside its IDAT chunk")
              .arg(whole.size() - 30)
              .toUtf8();
    // box is the first line of the dialog that CheckBmp raises, and quiet is the exact text of a
    // quiet load. quiet is null for the CRC case, whose text is checked only by its prefix. In the
    // size cases, 300 goes to 256 (300/256 < 512/300) and 200 goes to 256 (256/200 < 200/128); 48
    // goes to 64 and 3 to 4.
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *box; // first line of the box
        const char *quiet;
    } cases[] = {
        {"rgb.png", pngBytes(rgb), "Not a 256 colors BMP",
         "Not a 256 colors BMP: it is a true-colour PNG (8 bits per channel)"},
        {"four.png", pngBytes(fourBit), "Not a 256 colors BMP",
         "Not a 256 colors BMP: it is a 4-bit palette PNG"},
        {"cut.png", whole.left(whole.size() - 30), "The PNG file is damaged or incomplete",
         cutText.constData()},
        {"crc.png", badCrc, "The PNG file is damaged or incomplete", nullptr},
        {"bmp.png", patternBmp(4, 4, 0), "The PNG file is damaged or incomplete",
         "Damaged PNG: it does not begin with the PNG signature"},
        {"wide.png", pngBytes(wide), "The BMP width must be a power of 2",
         "Width must be a power of 2: it is 300 x 200 pixels; the nearest valid size is "
         "256 x 256"},
        {"wide.bmp", bmpBytes(wideBmp), "The BMP width must be a power of 2",
         "Width must be a power of 2: it is 48 x 3 pixels; the nearest valid size is 64 x 4"},
    };
    // Each case is refused twice: once through the quiet import, whose text is compared in full,
    // and once through CheckBmp, whose single message is checked.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFile(QString::fromLatin1(c.name), c.bytes);
        EXPECT_FALSE(load(file));
        if (c.quiet)
            EXPECT_EQ(error, QString::fromUtf8(c.quiet));
        else
            EXPECT_TRUE(error.startsWith("Damaged PNG: its IDAT chunk")) << error.toStdString();
        // A refusal must leave no decoded level in the reset texture.
        EXPECT_TRUE(level().isNull());
        // Clearing first means the size check below counts only the message raised by this
        // CheckBmp call.
        messages.clear();
        QString boxError;
        EXPECT_FALSE(reported(CheckBmp(file), false, boxError));
        ASSERT_EQ(messages.size(), 1u);
        // Only the first line is pinned, because the box may add further lines after it.
        EXPECT_EQ(messages[0].text.section('\n', 0, 0), QString::fromLatin1(c.box));
        EXPECT_EQ(messages[0].caption, "Error");
    }
}

// A side goes to the power of 2 with the smaller ratio. For 45, 45/32 = 1.406 beats 64/45 = 1.422,
// so it stays at 32; for 46, 64/46 = 1.391 beats 46/32 = 1.4375, so it goes to 64. 5000 is
// expected to give 1024, not 4096.
TEST_F(PngImport, TheNearestSideIsNearestInRatio)
{
    const std::pair<int, int> cases[]
        = {{1, 1},     {3, 4},     {5, 4},       {6, 8},       {45, 32},    {46, 64},
           {300, 256}, {363, 512}, {1000, 1024}, {1024, 1024}, {5000, 1024}};
    for (const auto &[side, nearest] : cases)
        EXPECT_EQ(NearestImageSide(side), nearest) << side;
}

TEST_F(PngImport, ResizeTakesTheNearestPixelOfAnIndexedImage)
{
    // 6 x 3, each pixel's index its column: 8 x 4 takes columns 0 1 1 2 3 4 4 5 (pixel centres).
    PngFields fields;
    fields.width = 6;
    fields.height = 3;
    fields.palette = QList<QRgb>(6, qRgb(9, 9, 9));
    // Every row is 0 1 2 3 4 5, so each pixel's index names its source column.
    for (int y = 0; y < 3; ++y)
        fields.pixels += QByteArray::fromHex("000102030405");
    const QString file = writeFile("six.png", pngBytes(fields));
    // A 6 x 3 image is refused without Resize, because 6 is not a power of 2.
    EXPECT_FALSE(load(file));
    TImportOptions resize;
    resize.Resize = true;
    // The width goes from 6 to 8 and the height from 3 to 4 (4/3 < 3/2). Pixel x samples source
    // column floor((x + 0.5) * 6 / 8); for x = 2 that is floor(1.875), which is 1.
    EXPECT_EQ(CelImageSize(file, resize), QSize(8, 4));
    TImportReport report;
    ASSERT_TRUE(load(file, resize, {}, &report)) << error.toStdString();
    EXPECT_TRUE(report.Resized);
    // Resizing an indexed image keeps its indices, so nothing is mapped.
    EXPECT_FALSE(report.Mapped);
    ASSERT_EQ(level().size(), QSize(8, 4));
    const int columns[] = {0, 1, 1, 2, 3, 4, 4, 5};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(PixelIndexAt(level(), x, y), columns[x]) << x << "," << y;
}

TEST_F(PngImport, QuantizingMapsTrueColourOntoTheMapAndAlphaToIndexZero)
{
    // Row by row, red, green and blue are opaque, and the fourth pixel is fully transparent.
    const QList<QRgb> pixels {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgba(0, 0, 0, 0)};
    const QString png = writeFile("art.png", rgbaPng(2, 2, pixels));
    // Without Quantize a true-colour PNG is refused.
    EXPECT_FALSE(load(png));
    TImportOptions quantize;
    quantize.Quantize = true;
    for (const TColorDistance distance : {TColorDistance::Perceptual, TColorDistance::Rgb}) {
        quantize.Quantizing.Distance = distance;
        TImportReport report;
        ASSERT_TRUE(load(png, quantize, threeColourMap(), &report)) << error.toStdString();
        EXPECT_TRUE(report.Mapped);
        EXPECT_TRUE(report.AnyTransparent);
        // Each primary lands on its exact entry in the three-colour map, and the transparent pixel
        // gets index 0.
        EXPECT_EQ(PixelIndexAt(level(), 0, 0), 1);
        EXPECT_EQ(PixelIndexAt(level(), 1, 0), 2);
        EXPECT_EQ(PixelIndexAt(level(), 0, 1), 3);
        EXPECT_EQ(PixelIndexAt(level(), 1, 1), 0);
        EXPECT_TRUE(texture.cel(1).Transparent);
        // Its indices are the map's already: a remap must not move them.
        EXPECT_FALSE(texture.cel(1).OwnPalette);
    }

    // A 24-bit BMP the same way, and larger than a cel may be: resized first.
    BmpFields rgb;
    rgb.width = 6;
    rgb.height = 2;
    rgb.bitsPerPixel = 24;
    rgb.pixels = QByteArray(6 * 2 * 3, '\0');
    // Setting only the first of each pixel's 3 bytes makes all 12 pixels pure blue.
    for (int i = 0; i < 12; ++i)
        rgb.pixels[i * 3] = char(255); // blue, stored B G R
    const QString bmp = writeFile("art.bmp", bmpBytes(rgb));
    EXPECT_TRUE(IsTrueColorImageFile(bmp));
    EXPECT_FALSE(IsTrueColorImageFile(writeFile("eight.bmp", patternBmp(4, 4, 0))));
    // Headers that declare more bytes than a 64-bit size can count are refused, not computed.
    QByteArray huge = bmpBytes(rgb);
    qToLittleEndian<std::int32_t>(0x7fffffff, huge.data() + 18); // width
    qToLittleEndian<std::int32_t>(0x7fffffff, huge.data() + 22); // height
    qToLittleEndian<std::uint16_t>(32, huge.data() + 28); // bits per pixel
    EXPECT_FALSE(IsTrueColorImageFile(writeFile("huge.bmp", huge)));
    // Quantizing does not lift the size rule. A side of 2 is already a power of 2, so only the
    // width changes.
    EXPECT_FALSE(load(bmp, quantize, threeColourMap()));
    EXPECT_EQ(error,
              "Width must be a power of 2: it is 6 x 2 pixels; the nearest valid size is "
              "8 x 2");
    quantize.Resize = true;
    ASSERT_TRUE(load(bmp, quantize, threeColourMap())) << error.toStdString();
    EXPECT_EQ(level().size(), QSize(8, 2));
    // Resized blue still maps to entry 3.
    EXPECT_EQ(PixelIndexAt(level(), 7, 1), 3);
    // A 24-bit BMP carries no alpha, so no pixel becomes transparent.
    EXPECT_FALSE(texture.cel(1).Transparent);
}

TEST_F(PngImport, SidesAbove4096AreRefusedBeforeAnySizeIsWorkedOut)
{
    // A header of 2147483647 x 2147483647 RGB and 20 KiB of zeros as image data, a few bytes in
    // all: the size of its data once wrapped below zero, and zlib was told of 2 GB of room in a
    // 16 KiB buffer on the stack, by the true-colour check that runs before any other.
    const QByteArray png = hugePng(2);
    // The header alone declares sides that large; the file itself stays under 200 bytes.
    EXPECT_LT(png.size(), 200);
    const QString file = writeFile("evil.png", png);
    EXPECT_FALSE(IsTrueColorImageFile(file));
    TImportOptions convert;
    convert.Quantize = true;
    convert.Resize = true;
    EXPECT_FALSE(CelImageSize(file, convert).isValid());
    ProcsInternal::PngLayout layout;
    // readPngLayout returns an empty text when the chunks parse. The side check then falls to
    // pngChunkProblem.
    ASSERT_TRUE(ProcsInternal::readPngLayout(png, layout).isEmpty());
    EXPECT_EQ(ProcsInternal::pngChunkProblem(png, layout),
              "it is 2147483647 x 2147483647 pixels, more than 4096 on a side");
    // A plain import refuses its depth first, as ever; one that would convert it, its size.
    EXPECT_FALSE(load(file));
    EXPECT_EQ(error, "Not a 256 colors BMP: it is a true-colour PNG (8 bits per channel)");
    EXPECT_FALSE(load(file, convert, threeColourMap()));
    EXPECT_EQ(error,
              "Image too large: it is 2147483647 x 2147483647 pixels, more than 4096 on a side");

    // 4096 is taken, one more is not, for every kind and every way an image is read.
    const auto trueColorBmp = [](int width) {
        BmpFields fields;
        fields.width = width;
        fields.height = 1;
        fields.bitsPerPixel = 24;
        fields.pixels = QByteArray(width * 3, '\x40');
        return bmpBytes(fields);
    };
    const auto palettePng = [](int width) {
        PngFields fields;
        fields.width = width;
        fields.height = 2;
        fields.palette = {qRgb(1, 2, 3)};
        fields.pixels = QByteArray(width * 2, '\0');
        return pngBytes(fields);
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
        int width;
    };
    for (const Case &c :
         {Case {"a.bmp", trueColorBmp(4096), 4096}, Case {"b.bmp", trueColorBmp(4097), 4097},
          Case {"c.png", palettePng(4096), 4096}, Case {"d.png", palettePng(4097), 4097}}) {
        SCOPED_TRACE(c.name);
        const QString image = writeFile(QLatin1String(c.name), c.bytes);
        // 4096 is the largest side accepted.
        const bool taken = c.width <= 4096;
        EXPECT_EQ(load(image, convert, threeColourMap()), taken) << qPrintable(error);
        EXPECT_EQ(CelImageSize(image, convert).isValid(), taken);
        // PNG cases skip the true-colour check, because a palette PNG is never true colour
        // whatever its size.
        if (IsPngName(image))
            continue;
        EXPECT_EQ(IsTrueColorImageFile(image), taken);
        if (!taken) {
            EXPECT_EQ(error,
                      QStringLiteral("Image too large: it is 4097 x 1 pixels, more than "
                                     "4096 on a side"));
        }
    }
    // The 8-bit readers of scripts' images.
    QImage image;
    QString reason;
    EXPECT_TRUE(LoadBmpImage(writeFile("e.bmp", patternBmp(4096, 1, 2)), image, reason));
    EXPECT_FALSE(LoadBmpImage(writeFile("f.bmp", patternBmp(4097, 1, 2)), image, reason));
    EXPECT_TRUE(reason.endsWith("(it is 4097 x 1 pixels, more than 4096 on a side)."))
        << qPrintable(reason);
    EXPECT_FALSE(LoadBmpImage(writeFile("g.png", palettePng(4097)), image, reason));
    EXPECT_TRUE(reason.endsWith("(it is 4097 x 2 pixels, more than 4096 on a side)."))
        << qPrintable(reason);
}

TEST_F(PngImport, ImageDataIsInflatedNoFurtherThanItsHeaderDeclares)
{
    // 64 x 64 pixels declared with 10 GiB of zeros in the image data (about 10 MB): refused
    // once one byte more than the header's rows (each a filter byte and its pixels) came out.
    const QByteArray flood = deflatedZeros(qint64(10) << 30);
    const QList<QRgb> palette {qRgb(1, 2, 3), qRgb(4, 5, 6)};
    struct Case
    {
        const char *name;
        int colorType;
        qint64 declared;
    };
    // Each row carries a filter byte before its pixels. Palette rows are 1 + 64 bytes and RGB rows
    // 1 + 64 * 3 bytes, giving 64 * 65 = 4160 and 64 * 193 = 12352.
    for (const Case &c : {Case {"palette", 3, 64 * 65}, Case {"true colour", 2, 64 * 193}}) {
        SCOPED_TRACE(c.name);
        PngFields fields;
        fields.width = 64;
        fields.height = 64;
        fields.colorType = c.colorType;
        if (c.colorType == 3)
            fields.palette = palette;
        // imageData takes the place of compressing pixels, so the stream is used exactly as given.
        fields.imageData = flood;
        const QByteArray png = pngBytes(fields);
        ProcsInternal::PngLayout layout;
        ASSERT_TRUE(ProcsInternal::readPngLayout(png, layout).isEmpty());
        const QString reason
            = QStringLiteral("its image data inflates to more than the %1 bytes its header "
                             "declares")
                  .arg(c.declared);
        qint64 inflated = 0;
        EXPECT_EQ(ProcsInternal::pngChunkProblem(png, layout, &inflated), reason);
        // Inflation stops one byte past the declared size, which is enough to prove the overflow.
        EXPECT_EQ(inflated, c.declared + 1);
        TImportOptions options;
        options.Quantize = true;
        // The same refusal reaches a full quantizing load, with the reason inside its text.
        EXPECT_FALSE(load(writeFile("flood.png", png), options, threeColourMap()));
        EXPECT_TRUE(error.contains(reason)) << qPrintable(error);
    }
}

TEST_F(PngImport, ImageDataMustHoldWhatTheHeaderDeclares)
{
    PngFields sound;
    sound.width = 5;
    sound.height = 3;
    sound.palette = {qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90)};
    sound.pixels = QByteArray::fromHex("000102000101020001020001020001");
    // Both sides must be resized, 5 to 4 and 3 to 4, so the load succeeds only with Resize.
    TImportOptions resize; // odd sides, so that every pass of an interlaced image is partial
    resize.Resize = true;
    ASSERT_TRUE(load(writeFile("sound.png", pngBytes(sound)), resize)) << qPrintable(error);
    const QImage plain = level();

    // Interlaced data is laid out pass by pass, and holds as many bytes in all.
    PngFields interlaced = sound;
    interlaced.interlaced = true;
    ASSERT_TRUE(load(writeFile("interlaced.png", pngBytes(interlaced)), resize))
        << qPrintable(error);
    // Decoding the interlaced passes must give the very image of the plain layout.
    EXPECT_EQ(level(), plain);

    struct Case
    {
        const char *name;
        QByteArray imageData;
        QString reason;
    };
    // These are sound's three rows, each with filter byte 00 in front: 3 * (1 + 5) = 18 bytes.
    const QByteArray rows = QByteArray::fromHex("000001020001000102000102000001020001");
    const auto compressed = [](const QByteArray &bytes) {
        // qCompress puts a 4-byte length before the zlib stream; mid(4) leaves only the stream
        // that IDAT holds.
        return qCompress(bytes).mid(4);
    };
    // Twelve bytes is two whole rows of the 18 declared. Adding 3 zero bytes gives 21, over the
    // limit. The 0x55 bytes are no zlib stream at all.
    const Case cases[] = {
        {"a row short", compressed(rows.left(12)),
         "its image data inflates to 12 of the 18 bytes its header declares"},
        {"a byte long", compressed(rows + QByteArray(3, '\0')),
         "its image data inflates to more than the 18 bytes its header declares"},
        {"no zlib stream", QByteArray(40, '\x55'), "its image data is damaged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PngFields fields = sound;
        fields.imageData = c.imageData;
        EXPECT_FALSE(load(writeFile("bad.png", pngBytes(fields)), resize));
        EXPECT_TRUE(error.contains(c.reason)) << qPrintable(error);
    }
}
