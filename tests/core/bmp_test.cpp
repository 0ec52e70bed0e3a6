/*
 * Tests the BMP import routines. CheckBmp is checked for which files it accepts and for its
 * reasons, LoadCelBmp for how it fills a cel level of a texture, LoadBmpImage for how it reads
 * headers and row order, and PixelIndexAt for coordinates outside the image. The test files are
 * built with bmpBytes or patternBmp and then patched at fixed offsets of the standard BMP headers.
 * reported() gives each verdict two ways: with true the reason goes into the error string and
 * messages stays empty, and with false one message box is added and the string stays empty. Each
 * case therefore clears messages before it starts.
 */
#include "core/Procs.h"
#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFile>

class BmpImport : public CoreTest
{
};

TEST_F(BmpImport, CheckBmpAcceptsOnlyUncompressed8BitPowersOfTwo)
{
    // Builds a BMP of the given size, depth and compression. 8-bit files get a 256-entry palette,
    // and the pixel bytes number width x |height| times 3 for 24-bit or times 1 otherwise, with a
    // negative width counted as 0.
    auto header = [](std::int32_t w, std::int32_t h, std::uint16_t bits, std::int32_t compression) {
        BmpFields fields;
        fields.width = w;
        fields.height = h;
        fields.bitsPerPixel = bits;
        fields.compression = compression;
        fields.palette = QList<QRgb>(bits == 8 ? 256 : 0, 0);
        fields.pixels = QByteArray(qMax(w, 0) * qAbs(h) * (bits == 24 ? 3 : 1), '\0');
        return bmpBytes(fields);
    };
    QByteArray twoPlanes = header(4, 4, 8, 0);
    // Byte 26 is the planes field (the 14-byte file header plus offset 12 of the information
    // header). A value of 2 makes the file something other than a plain 8-bit BMP.
    twoPlanes[26] = 2;
    struct Case
    {
        const char *name;
        QByteArray bytes; // null: no such file
        // Message-box text, or null when the file is accepted.
        const char *box;
        MsgIcon icon;
        // The reason expected in the error string when reporting quietly.
        const char *quiet;
    } cases[] = {
        {"ok 256x1", header(256, 1, 8, 0), nullptr, MsgIcon::None, nullptr},
        {"ok 1x1024", header(1, 1024, 8, 0), nullptr, MsgIcon::None, nullptr},
        {"missing", QByteArray(), "Error while opening file", MsgIcon::Warning,
         "Error opening file"},
        {"short", header(4, 4, 8, 0).left(53), "Not a 256 colors BMP", MsgIcon::Warning,
         "Not a 256 colors BMP"},
        {"24-bit, odd size", header(3, 4, 24, 0), "Not a 256 colors BMP", MsgIcon::Warning,
         "Not a 256 colors BMP"},
        {"two planes", twoPlanes, "Not a 256 colors BMP", MsgIcon::Warning, "Not a 256 colors BMP"},
        // The fixed texts, then the size and the nearest valid one.
        {"width 3", header(3, 4, 8, 0),
         "The BMP width must be a power of 2\nit is 3 x 4 pixels; the nearest valid size is 4 x 4",
         MsgIcon::Information,
         "Width must be a power of 2: it is 3 x 4 pixels; the nearest valid size is 4 x 4"},
        {"width 2048", header(2048, 2048, 8, 0),
         "The BMP width must be a power of 2\nit is 2048 x 2048 pixels; the nearest valid size "
         "is 1024 x 1024",
         MsgIcon::Information,
         "Width must be a power of 2: it is 2048 x 2048 pixels; the nearest valid size is "
         "1024 x 1024"},
        {"top-down", header(4, -4, 8, 0),
         "The BMP height must be a power of 2\nit is stored top-down (a height of -4)",
         MsgIcon::Information,
         "Height must be a power of 2: it is stored top-down (a height of -4)"},
        {"run-length", header(64, 64, 8, 1), "Compressed BMPs are not supported", MsgIcon::Warning,
         "Compressed BMP not supported"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = c.bytes.isNull() ? path(QStringLiteral("none.bmp"))
                                              : writeFile(QStringLiteral("t.bmp"), c.bytes);
        QString error;
        messages.clear();
        // The result is true only for accepted files, i.e. exactly when no box text is expected.
        EXPECT_EQ(reported(CheckBmp(file), true, error), c.box == nullptr);
        EXPECT_EQ(error, QString::fromLatin1(c.quiet));
        EXPECT_TRUE(messages.empty());
        error.clear();
        EXPECT_EQ(reported(CheckBmp(file), false, error), c.box == nullptr);
        EXPECT_TRUE(error.isEmpty());
        // An accepted file must raise no box at all; the loud run is checked only when a box is
        // expected.
        if (c.box) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text, QString::fromLatin1(c.box));
            EXPECT_EQ(messages[0].caption, QStringLiteral("Error"));
            EXPECT_EQ(messages[0].icon, c.icon);
        }
    }
}

// Loads into cel 2, level 1. Because the file brings its own palette, the cel is marked
// OwnPalette. With AutoColor on, the cel's colour becomes the index of pixel (0, 0).
TEST_F(BmpImport, LoadCelBmpKeepsPaletteAndPixelsAndSetsTheColourNumber)
{
    const QString file = writeFile(QStringLiteral("w.bmp"), patternBmp(8, 4, 3));
    TTexture texture;
    InitTexture(texture);
    QString error;
    AutoColor = true;
    ASSERT_TRUE(reported(LoadCelBmp(texture, file, 2, 1), false, error));
    const TCel &cel = texture.cel(2);
    EXPECT_TRUE(cel.OwnPalette);
    EXPECT_EQ(cel.Color, patternPixel(0, 0, 3));
    const QImage &image = cel.level(1);
    ASSERT_EQ(image.size(), QSize(8, 4));
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.colorCount(), 256);
    // Entry 200 of patternBmp's palette, kept as it is rather than replaced by a colour map.
    EXPECT_EQ(image.color(200), qRgb(200, 55, 100));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(image.pixelIndex(x, y), patternPixel(x, y, 3)) << x << "," << y;

    // Any level but the first, or AutoColor off, gives colour 0.
    ASSERT_TRUE(reported(LoadCelBmp(texture, file, 2, 2), false, error));
    EXPECT_EQ(texture.cel(2).Color, 0);
    AutoColor = false;
    ASSERT_TRUE(reported(LoadCelBmp(texture, file, 2, 1), false, error));
    EXPECT_EQ(texture.cel(2).Color, 0);

    // A short palette is padded with black.
    BmpFields small;
    // A 2 x 2 image with a two-entry palette and pixels 1, 0, 0, 1.
    small.width = small.height = 2;
    small.palette = {qRgb(10, 20, 30), qRgb(40, 50, 60)};
    small.pixels = QByteArray("\x01\x00\x00\x01", 4);
    ASSERT_TRUE(reported(LoadCelBmp(texture, writeFile(QStringLiteral("s.bmp"), bmpBytes(small)), 1, 1), true,
                           error));
    // The loaded level always holds 256 colours: entries 0 and 1 come from the file, and entry 2
    // onwards is black.
    EXPECT_EQ(texture.cel(1).level(1).colorCount(), 256);
    EXPECT_EQ(texture.cel(1).level(1).color(1), qRgb(40, 50, 60));
    EXPECT_EQ(texture.cel(1).level(1).color(2), qRgb(0, 0, 0));
}

// Files whose headers promise more than they hold, or that break a header rule, are refused with
// one reason. CheckBmp, LoadCelBmp and LoadBmpImage must all agree on that reason. For "last row
// cut", an 8 x 8 file holds 14 + 40 + 1024 + 64 = 1142 bytes, and removing one leaves 1141.
TEST_F(BmpImport, AFileMustHoldWhatItsHeadersDeclare)
{
    // Found by an audit: Qt reported success on the first without reading a single pixel; the
    // header check passed the next one and the one of 300 colours, and then Qt refused them.
    QByteArray oldHeader = patternBmp(4, 4, 0);
    // Byte 14 is the size of the information header, set to 52 here.
    oldHeader[14] = 52;
    QByteArray unmarked = patternBmp(4, 4, 0);
    // The first byte no longer matches the BM mark.
    unmarked[0] = 'X';
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *problem;
    } cases[] = {
        {"pixel offset past the end", bmpWithPixelOffsetPastTheEnd(),
         "the file ends after 122 of the 2147483711 bytes its headers declare"},
        {"headers only", bmpOfHeadersOnly(),
         "the file ends after 54 of the 1082 bytes its headers declare"},
        {"last row cut", patternBmp(8, 8, 0).chopped(1),
         "the file ends after 1141 of the 1142 bytes its headers declare"},
        {"300 colours", withField32(patternBmp(4, 4, 0), 46, 300),
         "it declares 300 palette colours, more than 256"},
        {"no BM mark", unmarked, "it does not begin with the BM mark"},
        {"52-byte header", oldHeader, "its information header of 52 bytes is not supported"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFile(QStringLiteral("d.bmp"), c.bytes);
        const QString problem = QString::fromLatin1(c.problem);
        QString error;
        messages.clear();
        EXPECT_FALSE(reported(CheckBmp(file), true, error));
        EXPECT_EQ(error, QStringLiteral("Damaged BMP: ") + problem);
        EXPECT_FALSE(reported(CheckBmp(file), false, error));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text,
                  QStringLiteral("The BMP file is damaged or incomplete\n") + problem);
        EXPECT_EQ(messages[0].icon, MsgIcon::Warning);

        // Loading refuses it with the reason, never by throwing, and leaves the slot as it was.
        TTexture texture;
        InitTexture(texture);
        // A 2 x 2 level is placed in the slot beforehand so that a refused load can be seen to
        // leave it unchanged.
        texture.cel(1).level(1) = NewCelImage(2, 2);
        error.clear();
        EXPECT_FALSE(reported(LoadCelBmp(texture, file, 1, 1), true, error));
        EXPECT_EQ(error, QStringLiteral("Damaged BMP: ") + problem);
        EXPECT_EQ(texture.cel(1).level(1).size(), QSize(2, 2));
        QImage image;
        QString reason;
        // LoadBmpImage includes the same problem in its reason and leaves the image null.
        EXPECT_FALSE(LoadBmpImage(file, image, reason));
        EXPECT_TRUE(reason.contains(problem)) << qPrintable(reason);
        EXPECT_TRUE(image.isNull());
    }
}

// A small valid BMP is grown into a 257 MiB sparse file, so only a size check made before reading
// can refuse it quickly. The .png name shows that the reason names the format after the extension.
TEST_F(BmpImport, AnImageFileOverTheSizeLimitIsRefusedUnread)
{
    // A valid image with 257 MiB after it (a sparse file): refused for its size before a read.
    for (const char *name : {"huge.bmp", "huge.png"}) {
        SCOPED_TRACE(name);
        const QString file = writeFile(QLatin1String(name), patternBmp(4, 4, 0));
        // 257 << 20 is 257 MiB.
        ASSERT_TRUE(QFile::resize(file, qint64(257) << 20));
        const QString reason = QStringLiteral(
            "the file holds 257 MiB; image files of more than 256 MiB are not read");
        QString error;
        EXPECT_FALSE(reported(CheckBmp(file), true, error));
        EXPECT_EQ(error, QStringLiteral("Error opening file: ") + reason);
        TTexture texture;
        InitTexture(texture);
        error.clear();
        EXPECT_FALSE(reported(LoadCelBmp(texture, file, 1, 1), true, error));
        EXPECT_EQ(error, QStringLiteral("Error opening file: ") + reason);
        EXPECT_TRUE(texture.cel(1).level(1).isNull());
        // The size limit also applies to IsTrueColorImageFile.
        EXPECT_FALSE(IsTrueColorImageFile(file));
        QImage image;
        QString loadReason;
        EXPECT_FALSE(LoadBmpImage(file, image, loadReason));
        EXPECT_EQ(loadReason,
                  QStringLiteral("%1 cannot be read as %2 image (%3).")
                      .arg(QDir::toNativeSeparators(file),
                           QLatin1String(file.endsWith(".png") ? "a PNG" : "a BMP"), reason));
        // The large file is removed before the next name is tried.
        QFile::remove(file);
    }
}

TEST_F(BmpImport, TheLoaderTakesEveryHeaderQtReadsAndTopDownRows)
{
    // A 108-byte header, and a pixel offset that leaves a gap after the palette.
    QByteArray v4 = patternBmp(4, 2, 5);
    // Splits the file at the 54 header bytes into its 1024-byte palette and its rows.
    const QByteArray palette = v4.mid(54, 1024);
    const QByteArray rows = v4.mid(54 + 1024);
    BmpFields small;
    small.width = 4;
    // A negative height means the rows are stored top row first.
    small.height = -2;
    small.palette = {qRgb(1, 2, 3), qRgb(4, 5, 6)};
    small.pixels = QByteArray("\x01\x00\x01\x01\x00\x00\x00\x01", 8);
    const QByteArray topDown = bmpBytes(small);
    // Keeps the file header and the 40-byte information header, then pads that header to 108 bytes
    // with 68 zeros, followed by the palette, 6 filler bytes and the rows.
    v4 = v4.left(14) + v4.mid(14, 40) + QByteArray(68, '\0') + palette + QByteArray(6, '\x7f')
        + rows;
    v4[14] = 108;
    // 14 + 108 + 1024 + 6 = 1152: the pixels start after the filler, so the loader has to follow
    // the stored offset rather than assume the rows come right after the palette.
    const quint32 offset = 14 + 108 + 1024 + 6;
    // Writes the offset little-endian into bytes 10 to 13 of the file header.
    for (int i = 0; i < 4; ++i)
        v4[10 + i] = char((offset >> (8 * i)) & 0xFF);

    QImage image;
    QString reason;
    ASSERT_TRUE(LoadBmpImage(writeFile(QStringLiteral("v4.bmp"), v4), image, reason))
        << qPrintable(reason);
    EXPECT_EQ(image.size(), QSize(4, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.pixelIndex(x, y), patternPixel(x, y, 5));
    ASSERT_TRUE(LoadBmpImage(writeFile(QStringLiteral("td.bmp"), topDown), image, reason))
        << qPrintable(reason);
    // The stored rows are 1 0 1 1 and 0 0 0 1. Read top-down, (0, 0) is 1 and (3, 1) is 1; read
    // bottom-up, (0, 0) would be 0.
    EXPECT_EQ(image.pixelIndex(0, 0), 1);
    EXPECT_EQ(image.pixelIndex(1, 0), 0);
    EXPECT_EQ(image.pixelIndex(3, 1), 1);
    // A two-entry palette still gives a 256-colour image.
    EXPECT_EQ(image.colorCount(), 256);
    // Cut short, the top-down file is refused like a bottom-up one.
    EXPECT_FALSE(
        LoadBmpImage(writeFile(QStringLiteral("td.bmp"), topDown.chopped(1)), image, reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("the file ends after"))) << qPrintable(reason);
}

// Each coordinate outside the image falls back to 0 on its own axis, and a null image gives 0.
// Pixel (x, y) holds 10y + x + 1, so (9, 9) reads (0, 0) = 1.
TEST_F(BmpImport, PixelIndexAtTakesZeroForAnOutsideCoordinate)
{
    QImage image = NewCelImage(4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, y, uint(10 * y + x + 1));
    EXPECT_EQ(PixelIndexAt(image, 3, 1), 14);
    EXPECT_EQ(PixelIndexAt(image, 4, 1), 11); // x beyond: column 0
    EXPECT_EQ(PixelIndexAt(image, 2, 2), 3); // y beyond: row 0
    EXPECT_EQ(PixelIndexAt(image, 9, 9), 1);
    EXPECT_EQ(PixelIndexAt(QImage(), 0, 0), 0);
}
