// celwright-cli thumbnail: the picture a file manager shows for a MAT.

#include "CliRun.h"
#include "core/Procs.h"
#include "platform/SettingsStore.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

#include <QFileInfo>
#include <QImage>

namespace {

// Opaque RGB of one colour-map entry; the colour a thumbnail pixel of that index must have.
QRgb mapColor(const TColorMap &map, int index)
{
    return qRgb(map[index].Red, map[index].Green, map[index].Blue);
}

} // namespace

// Fixture for thumbnail: every test gets a ramp colour map. thumbnail() passes the size and
// palette before the input and output paths.
class CliThumbnail : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        palette = writeFile("ramp.cmp", cmpBytes(rampColorMap()));
    }
    CliRun thumbnail(const QString &mat, int size, const QString &out)
    {
        return runCommand(
            {"thumbnail", "-s", QString::number(size), "--palette", palette, mat, out});
    }

    QString palette;
};

// Cel 1 is fitted inside a size x size square with its aspect ratio kept. Enlarging uses the
// largest whole factor that fits: a 4 x 4 cel in 10 becomes 8 x 8 (factor 2), and 8 x 4 in 128
// becomes 128 x 64 (factor 16). Larger cels are reduced to fit, e.g. 64 x 2 in 16 becomes 16 x 1.
TEST_F(CliThumbnail, CelOneFittedIntoTheSize)
{
    const TColorMap map = rampColorMap();
    std::vector<CelFields> thirty(30);
    // Only cel 1's colour is set; the other 29 cels keep their defaults, as the thumbnail shows
    // cel 1 only.
    thirty[0].color = 3;
    const struct
    {
        const char *name;
        QByteArray mat;
        int size;
        QSize expected;
        int factor; // pixels per cel pixel; 0: scaled down, not compared pixel by pixel
        bool alpha;
    } cases[] = {
        {"texture", textureMat({{0, 0}}, 8, 4, 2), 128, {128, 64}, 16, false},
        {"same size", textureMat({{0, 0}}, 8, 4, 1), 8, {8, 4}, 1, false},
        {"1 x 1", textureMat({{0, 0}}, 1, 1, 1), 100, {100, 100}, 100, false},
        {"transparent", textureMat({{0, 1}}, 4, 4, 1), 10, {8, 8}, 2, true},
        {"30 cels", textureMat(thirty, 16, 16, 4), 32, {32, 32}, 2, false},
        {"1024 x 1024", textureMat({{0, 0}}, 1024, 1024, 1), 256, {256, 256}, 0, false},
        {"wide, scaled down", textureMat({{0, 0}}, 64, 2, 1), 16, {16, 1}, 0, false},
        {"transparent, scaled down", textureMat({{0, 1}}, 32, 32, 1), 16, {16, 16}, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString mat = writeFile("in.mat", c.mat);
        const CliRun run = thumbnail(mat, c.size, path("out.png"));
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.isEmpty());
        ASSERT_TRUE(readFile("out.png").startsWith("\x89PNG"));
        const QImage image(path("out.png"), "png");
        ASSERT_EQ(image.size(), c.expected);
        EXPECT_EQ(image.hasAlphaChannel(), c.alpha);
        // Scaled-down cases are checked only for size and alpha.
        if (c.factor == 0)
            continue;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                // Each output pixel maps back to cel pixel (x / factor, y / factor) of cel 1's
                // level 1, which uses seed 0. With factor 16, pixel (20, 5) reads cel pixel (1,
                // 0).
                const int index = patternPixel(x / c.factor, y / c.factor, 0);
                const QRgb expected
                    = c.alpha && index == 0 ? qRgba(0, 0, 0, 0) : mapColor(map, index);
                ASSERT_EQ(image.pixel(x, y), expected) << x << "," << y;
            }
    }
}

// The whole square takes cel 1's colour, 77; cel 2's colour, 5, does not appear.
TEST_F(CliThumbnail, AColourMatShowsItsColour)
{
    const QString mat = writeFile("color.mat", colorMat({77, 5}));
    ASSERT_EQ(thumbnail(mat, 32, path("out.png")).exitCode, 0);
    const QImage image(path("out.png"));
    ASSERT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.pixel(0, 0), mapColor(rampColorMap(), 77));
    EXPECT_EQ(image.pixel(31, 31), mapColor(rampColorMap(), 77));
}

// Without --palette the output must equal one made with the shipped colour map, unless the
// settings name a default palette.
TEST_F(CliThumbnail, TheDefaultColourMapWithoutPalette)
{
    const QString mat = writeFile("in.mat", textureMat({{0, 0}}, 4, 4, 1));
    ASSERT_EQ(runCommand({"thumbnail", "-s", "4", mat, path("default.png")}).exitCode, 0);
    ASSERT_EQ(runCommand({"thumbnail", "-s", "4", "--palette", CELWRIGHT_SHIPPED_CMP, mat,
                          path("shipped.png")})
                  .exitCode,
              0);
    EXPECT_EQ(readFile("default.png"), readFile("shipped.png"));

    // The stored default palette is used; one that has gone gives way to the shipped one.
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone);
        // The written settings are what the next runs read. When the stored palette file is
        // missing, the shipped map is used instead of the run failing.
        ApplySettings(TSettings {.DefaultPalette = gone ? path("gone.cmp") : palette});
        ASSERT_TRUE(WriteSettings(false));
        ASSERT_EQ(runCommand({"thumbnail", "-s", "4", mat, path("stored.png")}).exitCode, 0);
        ASSERT_EQ(thumbnail(mat, 4, path("ramp.png")).exitCode, 0);
        EXPECT_EQ(readFile("stored.png"), readFile(gone ? "shipped.png" : "ramp.png"));
    }
}

// A damaged file gives its reason and writes nothing: neither a new file nor over an old one.
TEST_F(CliThumbnail, ADamagedFileLeavesNoOutput)
{
    const QByteArray good = textureMat({{0, 0}}, 16, 16, 1);
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"truncated.mat", good.left(good.size() - 10), "truncated.mat: "},
        {"text.mat", "hello, world", "text.mat: "},
        {"empty.mat", QByteArray(), "empty.mat: "},
        {"huge.mat",
         MatBytes().header(2, 1).textureRecord(0, 0).textureHeader(1 << 20, 1 << 20, 0, 1).bytes,
         "huge.mat: "},
    };
    // A previous output holding "old"; failures must leave it untouched.
    writeFile("old.png", "old");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString mat = writeFile(QString::fromLatin1(c.name), c.bytes);
        // Each damaged input is tried against an output name that does not yet exist and one that
        // does.
        for (const char *out : {"new.png", "old.png"}) {
            const CliRun run = thumbnail(mat, 128, path(QString::fromLatin1(out)));
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.errText().contains(QLatin1String(c.reason))) << run.err.constData();
            // More than three characters must follow the "name: " prefix, so a bare file name does
            // not count as a reason.
            EXPECT_GT(run.errText().trimmed().size(), QString::fromLatin1(c.reason).size() + 3);
        }
        EXPECT_FALSE(QFileInfo::exists(path("new.png")));
        EXPECT_EQ(readFile("old.png"), "old");
    }
    const CliRun missing = thumbnail(path("none.mat"), 128, path("new.png"));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.errText().contains("none.mat: ")) << missing.err.constData();
    EXPECT_FALSE(QFileInfo::exists(path("new.png")));
}

// Every usage error exits with 2 before any output is made. --size accepts 1 to 4096, and two
// paths are required.
TEST_F(CliThumbnail, UsageErrors)
{
    const QString mat = writeFile("in.mat", textureMat({{0, 0}}, 4, 4, 1));
    const struct
    {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{"-s", "0", mat, path("out.png")}, "--size takes a size from 1 to 4096, not 0."},
        {{"-s", "5000", mat, path("out.png")}, "--size takes a size from 1 to 4096, not 5000."},
        {{"-s", "big", mat, path("out.png")}, "--size needs a whole number, not \"big\"."},
        {{mat}, "thumbnail takes two files, INPUT and OUTPUT, not 1."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        const CliRun run = runCommand(QStringList {"thumbnail"} + c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.errText().contains(QLatin1String(c.message))) << run.err.constData();
        EXPECT_FALSE(QFileInfo::exists(path("out.png")));
    }
}
