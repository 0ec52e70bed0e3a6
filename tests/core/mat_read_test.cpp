#include "core/Procs.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

class MatRead : public CoreTest
{
protected:
    // A texture with recognisable content, to show that a refused read leaves it alone.
    TTexture marked()
    {
        TTexture texture;
        InitTexture(texture);
        texture.CelCount = 5;
        texture.cel(1).Color = 77;
        texture.cel(1).level(1) = NewCelImage(2, 2);
        return texture;
    }
    static void expectMarked(const TTexture &texture)
    {
        EXPECT_EQ(texture.CelCount, 5);
        EXPECT_EQ(texture.cel(1).Color, 77);
        EXPECT_EQ(texture.cel(1).level(1).size(), QSize(2, 2));
    }
};

TEST_F(MatRead, TextureMatGivesEveryFieldAndPixel)
{
    AutoTransparent = true;
    const QString file = writeFile(QStringLiteral("wall.mat"),
                                   textureMat({{12, 1}, {300, 0}, {-1, 2}}, 64, 32, 4));
    EXPECT_EQ(CheckMat(file), mcTexture);

    TTexture texture = marked();
    QString error;
    ASSERT_TRUE(ReadMat(texture, file, true, error));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(texture.Kind, mkTexture);
    EXPECT_EQ(texture.CelCount, 3);
    EXPECT_EQ(texture.LevelCount, 4);
    EXPECT_FALSE(texture.AutoMipmaps);
    // Colour numbers keep their low 8 bits; transparent 2 keeps the reset value (AutoTransparent).
    EXPECT_EQ(texture.cel(1).Color, 12);
    EXPECT_EQ(texture.cel(2).Color, 300 & 0xFF);
    EXPECT_EQ(texture.cel(3).Color, 255);
    EXPECT_TRUE(texture.cel(1).Transparent);
    EXPECT_FALSE(texture.cel(2).Transparent);
    EXPECT_TRUE(texture.cel(3).Transparent);

    const QSize sizes[] = {{64, 32}, {32, 16}, {16, 8}, {8, 4}};
    for (int c = 1; c <= 3; ++c) {
        EXPECT_FALSE(texture.cel(c).OwnPalette);
        for (int l = 1; l <= 4; ++l) {
            const QImage &image = texture.cel(c).level(l);
            ASSERT_EQ(image.size(), sizes[l - 1]);
            EXPECT_EQ(image.colorCount(), 256);
            EXPECT_EQ(image.color(200), qRgb(0, 0, 0));
            const int seed = 10 * (c - 1) + (l - 1);
            for (int y : {0, image.height() - 1})
                for (int x : {0, 3, image.width() - 1})
                    EXPECT_EQ(image.pixelIndex(x, y), patternPixel(x, y, seed)) << c << l << x << y;
        }
    }
    for (int c = 4; c <= 30; ++c)
        EXPECT_TRUE(texture.cel(c).level(1).isNull());
}

TEST_F(MatRead, ColorMatAndTheThirtyCelLimit)
{
    TTexture texture = marked();
    QString error;
    std::vector<std::int32_t> colors(30);
    for (int i = 0; i < 30; ++i)
        colors[i] = i * 9;
    ASSERT_TRUE(
        ReadMat(texture, writeFile(QStringLiteral("c30.mat"), colorMat(colors)), true, error));
    EXPECT_EQ(texture.Kind, mkColor);
    EXPECT_EQ(texture.CelCount, 30);
    EXPECT_EQ(texture.LevelCount, 1);
    EXPECT_EQ(texture.cel(30).Color, 29 * 9 & 0xFF);

    // 31 cels: refused with its own message, shown even when quiet; quiet callers also get it as
    // the error text, so that they can say which file it was. The header alone is enough.
    texture = marked();
    const QByteArray header31
        = MatBytes().raw("MAT ").int32(0).int32(0).int32(31).int32(0).int32(0).int32(8).bytes
        + QByteArray(48, '\0');
    const QString file31 = writeFile(QStringLiteral("c31.mat"), header31);
    EXPECT_FALSE(ReadMat(texture, file31, true, error));
    EXPECT_EQ(error,
              QStringLiteral("MATs with more than 30 cels are not supported (this one declares "
                             "31)."));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("MATs with more than 30 cels are not supported."));
    EXPECT_EQ(messages[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(messages[0].icon, MsgIcon::Error);
    expectMarked(texture);
    error.clear();
    EXPECT_FALSE(ReadMat(texture, file31, false, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(MatRead, CheckFailuresReportQuietlyOrInABox)
{
    QByteArray badType = colorMat({1});
    badType[8] = 1;
    struct Case
    {
        const char *name;
        QByteArray bytes; // empty: the file does not exist
        TMatCheck check;
        const char *quietText;
        const char *boxText;
    } cases[] = {
        {"missing.mat", {}, mcOpenFailed, "Cannot open file", "File not found!"},
        {"notmat.mat", QByteArray("MATX") + colorMat({1}).mid(4), mcNotMat, "Invalid MAT",
         "Not a valid MAT file!"},
        {"short.mat", colorMat({1}).left(75), mcNotMat, "Invalid MAT", "Not a valid MAT file!"},
        {"empty.mat", QByteArray(""), mcNotMat, "Invalid MAT", "Not a valid MAT file!"},
        {"type1.mat", badType, mcBadType, "Invalid MAT", "Not a valid MAT file!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString file = c.bytes.isNull() ? path(name) : writeFile(name, c.bytes);
        EXPECT_EQ(CheckMat(file), c.check);

        TTexture texture = marked();
        QString error;
        messages.clear();
        EXPECT_FALSE(ReadMat(texture, file, true, error));
        EXPECT_EQ(error, QString::fromLatin1(c.quietText));
        EXPECT_TRUE(messages.empty());
        expectMarked(texture);

        error.clear();
        EXPECT_FALSE(ReadMat(texture, file, false, error));
        EXPECT_TRUE(error.isEmpty());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QString::fromLatin1(c.boxText));
        EXPECT_EQ(messages[0].caption, QStringLiteral("Warning"));
        EXPECT_EQ(messages[0].icon, MsgIcon::Error);
        expectMarked(texture);
    }
    EXPECT_EQ(CheckMat(path(QString())), mcOpenFailed); // a directory is not a file
}

TEST_F(MatRead, HostileStructureIsRefusedAndTheTextureKept)
{
    const QByteArray level8 = patternLevel(8, 8, 0);
    auto oneCel = [&](std::int32_t w, std::int32_t h, std::int32_t levels, const QByteArray &px) {
        return MatBytes()
            .header(2, 1)
            .textureRecord(0, 0)
            .textureHeader(w, h, 0, levels)
            .raw(px)
            .bytes;
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"no cels", MatBytes().header(2, 0).bytes},
        {"negative cels", MatBytes().header(0, -3).raw(QByteArray(240, '\0')).bytes},
        {"records cut", MatBytes().header(2, 2).textureRecord(0, 0).bytes},
        {"colour records cut", MatBytes().header(0, 2).colorRecord(4).bytes},
        {"no texture block", MatBytes().header(2, 1).textureRecord(0, 0).bytes},
        {"zero levels", oneCel(8, 8, 0, level8)},
        {"five levels", oneCel(8, 8, 5, level8 + QByteArray(100, '\0'))},
        {"negative levels", oneCel(8, 8, -1, level8)},
        {"width 0", oneCel(0, 8, 1, level8)},
        {"width 3", oneCel(3, 8, 1, level8)},
        {"negative height", oneCel(8, -8, 1, level8)},
        {"huge", oneCel(1 << 30, 1 << 30, 1, level8)},
        {"past the limit", oneCel(8192, 1, 1, QByteArray(8192, '\0'))},
        {"pixels cut", oneCel(8, 8, 1, level8.left(63))},
        {"second level cut", oneCel(8, 8, 2, level8 + QByteArray(15, '\0'))},
        {"second cel cut",
         MatBytes()
             .header(2, 2)
             .textureRecord(0, 0)
             .textureRecord(0, 1)
             .textureHeader(8, 8, 0, 1)
             .raw(level8)
             .textureHeader(8, 8, 0, 1)
             .raw(level8.left(60))
             .bytes},
    };
    // The header-only read refuses every one of them with ReadMat's own text, pixels unread.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFile(QStringLiteral("bad.mat"), c.bytes);
        TTexture texture = marked();
        QString fullError;
        QString headerError;
        TMatHeaders headers;
        EXPECT_FALSE(ReadMat(texture, file, true, fullError));
        EXPECT_FALSE(ReadMatHeaders(headers, file, true, headerError));
        EXPECT_EQ(headerError, fullError);
    }
    // The preview's reader skips pixels it does not keep, but refuses exactly the same files.
    for (auto read : {ReadMat, ReadMatPreview}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            TTexture texture = marked();
            QString error;
            EXPECT_FALSE(read(texture, writeFile(QStringLiteral("bad.mat"), c.bytes), true, error));
            EXPECT_TRUE(error.startsWith(QStringLiteral("Invalid MAT"))) << qPrintable(error);
            EXPECT_TRUE(messages.empty());
            expectMarked(texture);
        }
    }
}

TEST_F(MatRead, PreviewReadKeepsCelOneLevelOneOnly)
{
    const QString file
        = writeFile(QStringLiteral("wall.mat"), textureMat({{12, 1}, {5, 0}, {6, 0}}, 16, 8, 3));
    TTexture full;
    TTexture preview = marked();
    InitTexture(full);
    QString error;
    ASSERT_TRUE(ReadMat(full, file, true, error));
    ASSERT_TRUE(ReadMatPreview(preview, file, true, error));
    EXPECT_EQ(preview.Kind, mkTexture);
    EXPECT_EQ(preview.CelCount, 3);
    EXPECT_EQ(preview.LevelCount, 3);
    EXPECT_EQ(preview.cel(1).Color, 12);
    EXPECT_TRUE(preview.cel(1).Transparent);
    EXPECT_EQ(preview.cel(1).level(1), full.cel(1).level(1));
    EXPECT_TRUE(preview.cel(1).level(2).isNull());
    EXPECT_TRUE(preview.cel(2).level(1).isNull());
}

TEST_F(MatRead, TinyLevelsAndDisagreeingLevelCounts)
{
    // A 2 x 1 texture of 4 levels: every level at least one pixel.
    MatBytes tiny;
    tiny.header(2, 1).textureRecord(0, 0).textureHeader(2, 1, 0, 4);
    tiny.raw(QByteArray("\x05\x06\x07\x08\x09", 5));
    TTexture texture;
    InitTexture(texture);
    QString error;
    ASSERT_TRUE(ReadMat(texture, writeFile(QStringLiteral("tiny.mat"), tiny.bytes), true, error));
    EXPECT_EQ(texture.cel(1).level(1).size(), QSize(2, 1));
    EXPECT_EQ(texture.cel(1).level(4).size(), QSize(1, 1));
    EXPECT_EQ(texture.cel(1).level(4).pixelIndex(0, 0), 9);
    // Rows narrower than four bytes are padded in the image; the padding is zero, not heap.
    const QImage &narrow = texture.cel(1).level(1);
    ASSERT_EQ(narrow.bytesPerLine(), 4);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(narrow.constBits()), 4),
              QByteArray("\x05\x06\0\0", 4));

    // Cels that declare 3 and 2 levels: the texture keeps the levels every cel has.
    MatBytes mixed;
    mixed.header(2, 2).textureRecord(0, 0).textureRecord(0, 1);
    mixed.textureHeader(4, 4, 0, 3).raw(patternLevel(4, 4, 0) + patternLevel(2, 2, 1) + "x");
    mixed.textureHeader(4, 4, 0, 2).raw(patternLevel(4, 4, 2) + patternLevel(2, 2, 3));
    ASSERT_TRUE(ReadMat(texture, writeFile(QStringLiteral("mixed.mat"), mixed.bytes), true, error));
    EXPECT_EQ(texture.LevelCount, 2);
    EXPECT_EQ(texture.cel(2).level(2).pixelIndex(1, 1), patternPixel(1, 1, 3));
}

TEST_F(MatRead, HeadersReadGivesWhatTheFullReadGives)
{
    MatBytes mixed;
    mixed.header(2, 2).textureRecord(300, 0).textureRecord(4, 1);
    mixed.textureHeader(8, 4, 2, 3).raw(patternLevel(8, 4, 0) + patternLevel(4, 2, 1) + "xy");
    mixed.textureHeader(2, 16, 1, 2).raw(patternLevel(2, 16, 2) + patternLevel(1, 8, 3));
    const QByteArray files[] = {textureMat({{12, 1}, {300, 0}, {-1, 2}}, 64, 32, 4), mixed.bytes,
                                colorMat({3, 256 + 7})};
    for (const bool autoTransparent : {false, true}) {
        AutoTransparent = autoTransparent;
        for (const QByteArray &bytes : files) {
            const QString file = writeFile(QStringLiteral("some.mat"), bytes);
            TTexture texture;
            InitTexture(texture);
            TMatHeaders headers;
            QString error;
            ASSERT_TRUE(ReadMat(texture, file, true, error));
            ASSERT_TRUE(ReadMatHeaders(headers, file, true, error));
            EXPECT_EQ(headers.Kind, texture.Kind);
            EXPECT_EQ(headers.CelCount, texture.CelCount);
            EXPECT_EQ(headers.LevelCount, texture.LevelCount);
            for (int c = 1; c <= texture.CelCount; ++c) {
                SCOPED_TRACE(c);
                EXPECT_EQ(headers.cel(c).Color, texture.cel(c).Color);
                EXPECT_EQ(headers.cel(c).Transparent, texture.cel(c).Transparent);
                if (texture.Kind == mkTexture) {
                    for (int l = 1; l <= texture.LevelCount; ++l)
                        EXPECT_EQ(headers.cel(c).levelSize(l), texture.cel(c).level(l).size());
                }
            }
        }
    }
}
