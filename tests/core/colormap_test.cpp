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

namespace {

// Tables that are easy to check: level L shows index i as (i + L) mod 256.
TLightTables shiftedTables()
{
    TLightTables tables;
    for (int level = 0; level < LightLevels; ++level)
        for (int i = 0; i < 256; ++i)
            tables[level][i] = std::uint8_t(i + level);
    return tables;
}

} // namespace

TEST_F(ColorMaps, LightTablesOfAFullMapAndTheRefusals)
{
    const TColorMap ramp = rampColorMap();
    const QByteArray full = cmpBytes(ramp, shiftedTables());
    TLightTables tables {};
    QString error;
    ASSERT_TRUE(ReadLightTables(writeFile(QStringLiteral("full.cmp"), full), tables, error));
    EXPECT_EQ(tables, shiftedTables());

    const TColorMap lit = LitColorMap(ramp, tables, 10);
    EXPECT_EQ(lit[0], ramp[10]);
    EXPECT_EQ(lit[250], ramp[4]);
    EXPECT_EQ(LitColorMap(ramp, tables, 99), LitColorMap(ramp, tables, 63));

    // One byte short of the last table, only the colours, or no colour map at all: no tables,
    // and the ones read before stay.
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"short.cmp", full.left(full.size() - 1), "no light tables"},
        {"plain.cmp", cmpBytes(ramp), "no light tables"},
        {"text.cmp", QByteArray("not a map"), "not a colour map"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_FALSE(
            ReadLightTables(writeFile(QString::fromLatin1(c.name), c.bytes), tables, error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << qPrintable(error);
        EXPECT_EQ(tables, shiftedTables());
    }
    EXPECT_FALSE(ReadLightTables(path(QStringLiteral("missing.cmp")), tables, error));
}

TEST_F(ColorMaps, AReadScopeAnswersAsTheFilesDoAndReadsEachOnce)
{
    const TColorMap ramp = rampColorMap();
    const QByteArray full = cmpBytes(ramp, shiftedTables());
    const QString files[] = {
        writeFile(QStringLiteral("full.cmp"), full),
        writeFile(QStringLiteral("short.cmp"), full.left(full.size() - 1)),
        writeFile(QStringLiteral("plain.cmp"), cmpBytes(ramp)),
        writeFile(QStringLiteral("cut.cmp"), cmpBytes(ramp).left(64 + 32)),
        writeFile(QStringLiteral("magic.cmp"), QByteArray("CMP 50")),
        writeFile(QStringLiteral("text.cmp"), QByteArray("not a map")),
        path(QStringLiteral("missing.cmp")),
        path(QString()),
    };
    struct Answers
    {
        bool isMap = false;
        bool mapRead = false;
        TColorMap map {};
        bool tablesRead = false;
        TLightTables tables {};
        QString error;
        bool operator==(const Answers &) const = default;
    };
    auto answers = [](const QString &file, TRunContext &context) {
        Answers a;
        a.isMap = IsColorMap(file, context);
        a.mapRead = ReadColorMap(file, a.map, context);
        a.tablesRead = ReadLightTables(file, a.tables, a.error, context);
        return a;
    };
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const Answers fromDisk = answers(file, DefaultRunContext());
        TRunContext cached;
        cached.ColorMaps.emplace();
        EXPECT_TRUE(answers(file, cached) == fromDisk);
        EXPECT_TRUE(answers(file, cached) == fromDisk);
    }

    // With a cache the first read holds, in that context only; without one the file is read as
    // it is again.
    const QString changing = files[0];
    TColorMap map {};
    TRunContext cached;
    cached.ColorMaps.emplace();
    ASSERT_TRUE(ReadColorMap(changing, map, cached));
    writeFile(QStringLiteral("full.cmp"), QByteArray("not a map any more"));
    EXPECT_TRUE(IsColorMap(changing, cached));
    map = {};
    EXPECT_TRUE(ReadColorMap(changing, map, cached));
    EXPECT_EQ(map, ramp);
    EXPECT_FALSE(IsColorMap(changing));
    cached.ColorMaps.reset();
    EXPECT_FALSE(IsColorMap(changing, cached));
}
