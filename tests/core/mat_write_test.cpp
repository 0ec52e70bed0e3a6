#include "core/Procs.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

#include <QFileInfo>
#include <QRandomGenerator>
#include <QtEndian>

class MatWrite : public CoreTest
{
protected:
    TTexture readBack(const QString &file)
    {
        TTexture texture;
        InitTexture(texture);
        QString error;
        EXPECT_TRUE(reported(ReadMat(texture, file), true, error)) << qPrintable(error);
        return texture;
    }
};

TEST_F(MatWrite, WritesTheBytesAnIndependentWriterWrites)
{
    const QByteArray texture4 = textureMat({{5, 1}, {250, 0}}, 64, 64, 4);
    const QByteArray color3 = colorMat({12, 45, 200});
    for (const QByteArray &bytes : {texture4, color3}) {
        const QString source = writeFile(QStringLiteral("source.mat"), bytes);
        const TTexture texture = readBack(source);
        const QString copy = path(QStringLiteral("copy.mat"));
        ASSERT_TRUE(WriteMat(texture, copy, true, false));
        EXPECT_EQ(readFile(copy), bytes);
    }
    EXPECT_EQ(colorMat({12, 45, 200}).size(), 148);
    EXPECT_EQ(textureMat({{}}, 64, 64, 4).size(), 5580);
}

TEST_F(MatWrite, EveryFileWrittenHasTheSizesAndOffsetsTheGameCounts)
{
    // Two cels of each size, 1 to 4 levels asked: the texture keeps the levels its size allows,
    // and the file, walked as the game walks it (level k is W >> k by H >> k), has each texture
    // header where the game looks for it and ends where the last level ends.
    std::vector<QSize> sizes {{64, 4}, {4, 64}};
    for (int side = 1; side <= 1024; side *= 2)
        sizes.push_back({side, side});
    const auto int32At = [](const QByteArray &bytes, qint64 offset) {
        return qFromLittleEndian<std::int32_t>(bytes.constData() + offset);
    };
    for (const QSize size : sizes) {
        for (int asked = 1; asked <= MaxLevels; ++asked) {
            SCOPED_TRACE(QStringLiteral("%1 x %2, %3 levels asked")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(asked)
                             .toStdString());
            TTexture texture;
            InitTexture(texture);
            texture.Kind = mkTexture;
            texture.CelCount = 2;
            for (int c = 1; c <= 2; ++c)
                texture.cel(c).level(1) = NewCelImage(size.width(), size.height());
            texture.LevelCount = std::uint8_t(asked);
            FitLevelCount(texture);
            const int levels = std::min(asked, MaxLevelsFor(size.width(), size.height()));
            ASSERT_EQ(texture.LevelCount, levels);
            for (int c = 1; c <= 2; ++c)
                GenerateLevels(texture.cel(c), levels);
            const QString file = path(QStringLiteral("round.mat"));
            ASSERT_TRUE(WriteMat(texture, file, true, false));

            const QByteArray bytes = readFile(file);
            qint64 offset = 76 + 2 * 40;
            for (int c = 0; c < 2; ++c) {
                ASSERT_LE(offset + 24, bytes.size());
                EXPECT_EQ(int32At(bytes, offset), size.width());
                EXPECT_EQ(int32At(bytes, offset + 4), size.height());
                ASSERT_EQ(int32At(bytes, offset + 20), levels);
                offset += 24;
                for (int k = 0; k < levels; ++k) {
                    ASSERT_GT(size.width() >> k, 0);
                    ASSERT_GT(size.height() >> k, 0);
                    offset += qint64(size.width() >> k) * (size.height() >> k);
                }
            }
            EXPECT_EQ(offset, bytes.size());

            const TTexture read = readBack(file);
            ASSERT_EQ(read.LevelCount, levels);
            for (int l = 1; l <= levels; ++l)
                EXPECT_EQ(read.cel(2).level(l).size(),
                          QSize(size.width() >> (l - 1), size.height() >> (l - 1)));
        }
    }

    // A texture whose levels would halve to 0 is refused before anything is written.
    TTexture tiny;
    InitTexture(tiny);
    tiny.Kind = mkTexture;
    tiny.cel(1).level(1) = NewCelImage(2, 2);
    tiny.cel(1).level(2) = NewCelImage(1, 1);
    tiny.cel(1).level(3) = NewCelImage(1, 1);
    tiny.LevelCount = 3;
    const QString refused = path(QStringLiteral("tiny.mat"));
    EXPECT_FALSE(WriteMat(tiny, refused, true, false));
    EXPECT_FALSE(QFileInfo::exists(refused));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(
        QStringLiteral("Cel 1 is 2 x 2 pixels, which allow at most 2 mipmap levels; the texture "
                       "has 3.")))
        << qPrintable(messages[0].text);
    EXPECT_EQ(FitLevelCount(tiny),
              QStringLiteral("2 x 2 pixels allow at most 2 mipmap levels; the texture keeps 2 of "
                             "the 3 asked."));
    EXPECT_EQ(tiny.LevelCount, 2);
    EXPECT_TRUE(tiny.cel(1).level(3).isNull());
}

TEST_F(MatWrite, LargeLevelsAndGatheredPiecesComeOutInFileOrder)
{
    // Levels large enough to go out straight from their images, small ones gathered between
    // them, and a remapped cel whose rows pass through the writer's buffer across its refills.
    // Its palette is the colour map itself (256 distinct colours), so its table is the identity
    // and the bytes must still be the file's own.
    const QByteArray bytes = textureMat({{5, 1}, {250, 0}, {7, 0}}, 1024, 512, 4);
    const QString source = writeFile(QStringLiteral("large.mat"), bytes);
    TTexture texture = readBack(source);
    const QString copy = path(QStringLiteral("copy.mat"));
    ASSERT_TRUE(WriteMat(texture, copy, true, false));
    EXPECT_EQ(readFile(copy), bytes);

    const TColorMap map = rampColorMap();
    for (int l = 1; l <= 4; ++l)
        texture.cel(2).level(l).setColorTable(ColorTable(map));
    texture.cel(2).OwnPalette = true;
    ASSERT_TRUE(WriteMat(texture, copy, true, true, map));
    EXPECT_EQ(readFile(copy), bytes);
}

TEST_F(MatWrite, RemapsOnlyCelsWithTheirOwnPaletteAndKeepsIndexZero)
{
    CurrentColorMap = rampColorMap();
    TTexture texture;
    CurrentMatKind = mkTexture;
    InitTexture(texture);
    texture.CelCount = 2;
    // The cels' own palette is the colour map shifted by one: own index i shows map colour i+1.
    QList<QRgb> shifted(256);
    for (int i = 0; i < 256; ++i) {
        const TRgb m = CurrentColorMap[std::min(255, i + 1)];
        shifted[i] = qRgb(m.Red, m.Green, m.Blue);
    }
    for (int c = 1; c <= 2; ++c) {
        QImage image = NewCelImage(4, 1);
        image.setColorTable(shifted);
        for (int x = 0; x < 4; ++x)
            image.setPixel(x, 0, uint(x * 10));
        texture.cel(c).level(1) = image;
    }
    texture.cel(1).OwnPalette = true;

    const QString file = path(QStringLiteral("remap.mat"));
    ASSERT_TRUE(WriteMat(texture, file, true, true));
    const TTexture back = readBack(file);
    const int expectedOwn[] = {0, 11, 21, 31};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(back.cel(1).level(1).pixelIndex(x, 0), expectedOwn[x]);
        EXPECT_EQ(back.cel(2).level(1).pixelIndex(x, 0), x * 10);
    }
}

TEST_F(MatWrite, RemapGivesEachLevelTheTableOfItsOwnPalette)
{
    // Cels 1 and 2 share palette P, cel 3 has Q, and cel 1's second level has Q as well; cel 3
    // is larger than the writer's remap piece. Whatever the writer reuses, each level must come
    // out through the table of its own palette.
    QRandomGenerator random(16);
    auto randomPalette = [&] {
        QList<QRgb> palette(256);
        for (QRgb &entry : palette)
            entry = random.generate() | 0xFF000000;
        return palette;
    };
    const QList<QRgb> p = randomPalette();
    const QList<QRgb> q = randomPalette();
    auto randomMap = [&] {
        TColorMap map {};
        for (TRgb &entry : map)
            entry = TRgb {std::uint8_t(random.bounded(256)), std::uint8_t(random.bounded(256)),
                          std::uint8_t(random.bounded(256))};
        return map;
    };
    const TColorMap first = randomMap();
    const TColorMap second = randomMap();

    TTexture texture;
    CurrentMatKind = mkTexture;
    InitTexture(texture);
    texture.CelCount = 4;
    texture.LevelCount = 2;
    const QSize sizes[] = {{16, 16}, {16, 16}, {512, 256}, {16, 16}};
    for (int c = 1; c <= 4; ++c) {
        for (int l = 1; l <= 2; ++l) {
            const QSize size = sizes[c - 1] / (l == 1 ? 1 : 2);
            QImage image = NewCelImage(size.width(), size.height());
            image.setColorTable(c == 3 || (c == 1 && l == 2) ? q : p);
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    image.setPixel(x, y, uint((x + 16 * y + c) & 0xFF));
            texture.cel(c).level(l) = image;
        }
        texture.cel(c).OwnPalette = c != 4; // cel 4 is written as it is
    }

    // Saved again with another colour map and then the first: tables kept from earlier saves
    // must be those of the palette and the colour map of this one.
    for (const TColorMap *map : {&first, &second, &first}) {
        SCOPED_TRACE(map == &first ? "first map" : "second map");
        const QString file = path(QStringLiteral("shared.mat"));
        ASSERT_TRUE(WriteMat(texture, file, true, true, *map));
        const TTexture back = readBack(file);
        for (int c = 1; c <= 4; ++c) {
            for (int l = 1; l <= 2; ++l) {
                SCOPED_TRACE(QStringLiteral("cel %1 level %2").arg(c).arg(l).toStdString());
                const QImage &source = texture.cel(c).level(l);
                TRemapTable table;
                BuildRemapTable(PaletteOf(source), *map, table);
                const QImage &written = back.cel(c).level(l);
                ASSERT_EQ(written.size(), source.size());
                for (int y = 0; y < source.height(); ++y)
                    for (int x = 0; x < source.width(); ++x) {
                        const int index = source.pixelIndex(x, y);
                        ASSERT_EQ(written.pixelIndex(x, y), c == 4 ? index : table[index])
                            << x << y;
                    }
            }
        }
    }
}

TEST_F(MatWrite, OverwriteQuestionAndRefusalsKeepTheExistingFile)
{
    const QString file = writeFile(QStringLiteral("keep.mat"), QByteArray("precious"));
    TTexture texture;
    InitTexture(texture);

    answer = MsgAnswer::No;
    EXPECT_FALSE(WriteMat(texture, file, false, false));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Overwrite keep.mat ?"));
    EXPECT_EQ(messages[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(messages[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(readFile(file), QByteArray("precious"));

    // A texture whose images do not match its header is refused before the file is touched.
    texture.Kind = mkTexture;
    texture.LevelCount = 2;
    texture.cel(1).level(1) = NewCelImage(8, 8);
    texture.cel(1).level(2) = NewCelImage(8, 8);
    messages.clear();
    EXPECT_FALSE(WriteMat(texture, file, true, false));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("must be 4 x 4")));
    EXPECT_EQ(readFile(file), QByteArray("precious"));

    texture.Kind = TMatKind(7);
    EXPECT_FALSE(WriteMat(texture, path(QStringLiteral("odd.mat")), true, false));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("odd.mat"))));

    answer = MsgAnswer::Yes;
    texture.Kind = mkColor;
    EXPECT_TRUE(WriteMat(texture, file, false, false));
    EXPECT_EQ(readFile(file).size(), 76 + 24);
}

TEST_F(MatWrite, AFileThatCannotBeCreatedIsThrown)
{
    TTexture texture;
    InitTexture(texture);
    EXPECT_THROW(WriteMat(texture, path(QStringLiteral("no/such/folder/x.mat")), true, false),
                 CoreError);
}

TEST_F(MatWrite, RemapTable)
{
    // The identity: a palette equal to the map (all entries distinct).
    TRemapTable table;
    const TColorMap ramp = rampColorMap();
    BuildRemapTable(ramp, ramp, table);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[i], i);

    // Entry 0's colour is never chosen; ties go to the own index, else the lowest.
    TColorMap target = ramp;
    target[40] = target[200] = TRgb {9, 9, 9};
    TColorMap source = ramp;
    source[5] = ramp[0];
    source[200] = source[90] = TRgb {9, 9, 9};
    BuildRemapTable(source, target, table);
    EXPECT_NE(table[5], 0);
    EXPECT_EQ(table[5], 1); // ramp[1] = (1, 254, 0) is nearest to ramp[0] = (0, 255, 0)
    EXPECT_EQ(table[200], 200);
    EXPECT_EQ(table[90], 40);
    EXPECT_EQ(table[0], 0);
}

TEST_F(MatWrite, RemapTableMatchesTheNearestColourRuleOnRandomPalettes)
{
    // The rule in its plainest form: scan the candidates in order; the own index wins a tie,
    // any other needs to be strictly nearer.
    auto reference = [](const TColorMap &source, const TColorMap &target) {
        TRemapTable table {};
        for (int i = 0; i < 256; ++i) {
            int best = 999999999;
            for (int j = 1; j < 256; ++j) {
                const int dr = source[i].Red - target[j].Red;
                const int dg = source[i].Green - target[j].Green;
                const int db = source[i].Blue - target[j].Blue;
                const int d = dr * dr + dg * dg + db * db;
                if (d < best || (j == i && d == best)) {
                    best = d;
                    table[i] = std::uint8_t(j);
                }
            }
        }
        table[0] = 0;
        return table;
    };
    QRandomGenerator random(7);
    for (int round = 0; round < 40; ++round) {
        // Few distinct channel values, so that ties are common.
        const int levels = round % 2 ? 4 : 256;
        TColorMap source, target;
        for (int i = 0; i < 256; ++i) {
            auto channel = [&] {
                return std::uint8_t(random.bounded(levels) * (255 / std::max(1, levels - 1)));
            };
            source[i] = TRgb {channel(), channel(), channel()};
            target[i] = TRgb {channel(), channel(), channel()};
        }
        TRemapTable table;
        BuildRemapTable(source, target, table);
        ASSERT_EQ(table, reference(source, target)) << "round " << round;
    }
}
