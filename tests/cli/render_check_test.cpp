// celwright-cli render (image types, standard output, every cel, sheets) and check.

#include "CliRun.h"
#include "core/Procs.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The eight bytes every PNG file begins with; written files are compared against them to tell a
// PNG from a BMP, whose bytes begin with "BM".
const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

} // namespace

// Fixture for the render command. Each test starts with a fresh colour map and a three-cel texture
// MAT in its folder. render() puts that MAT and colour map before the test's own options, so a
// test names only what it varies. render() reads mat and palette when it is called, so a test can
// reassign either one to change the input of every later call.
class CliRender : public CoreTest
{
protected:
    // The base SetUp must run first, because it prepares the folder that writeFile writes into.
    void SetUp() override
    {
        CoreTest::SetUp();
        palette = writeFile("ramp.cmp", cmpBytes(rampColorMap()));
        // Three 8 x 4 cels with colour fields 1, 2 and 3, transparency 0 and two mipmap levels.
        // The checks below expect the pixels of cel c (counted from 0) at level L to follow
        // patternPixel with seed 10c + L - 1; for example, cel 3 at level 1 uses seed 20.
        mat = writeFile("anim.mat", textureMat({{1, 0}, {2, 0}, {3, 0}}, 8, 4, 2));
    }
    // The caller's arguments come after the MAT and the palette.
    CliRun render(const QStringList &arguments)
    {
        return runCommand(QStringList {"render", mat, "--palette", palette} + arguments);
    }

    // Path of the colour map passed as --palette; some tests replace it with a map that has light
    // tables, or one without them.
    QString palette;
    // Path of the input MAT; AColourMatShowsItsColour-style tests point it at another MAT partway
    // through.
    QString mat;
};

// An output name whose extension is neither .bmp nor .png is a usage error (exit 2). This covers
// no extension at all and a .bmp placed before a final .txt. The extension is matched regardless
// of case.
TEST_F(CliRender, TheImageTypeFollowsTheExtension)
{
    for (const char *name : {"x.jpg", "x", "x.bmp.txt"}) {
        SCOPED_TRACE(name);
        const CliRun refused = render({"-o", path(QString::fromLatin1(name))});
        EXPECT_EQ(refused.exitCode, 2);
        // The match begins at the closing quote after the name, so it checks both that the name is
        // quoted and that the rule follows it.
        EXPECT_TRUE(refused.err.contains(QByteArray(name)
                                         + "\": the image type follows the "
                                           "extension, which must be .bmp or "
                                           ".png"))
            << refused.err.constData();
        // A refused run leaves no file behind, not even an empty one.
        EXPECT_FALSE(QFileInfo::exists(path(QString::fromLatin1(name))));
    }
    // x.PNG must produce PNG bytes and x.Bmp must produce BMP bytes, so the extension's case does
    // not change the type chosen.
    ASSERT_EQ(render({"-o", path("x.PNG")}).exitCode, 0);
    EXPECT_TRUE(readFile("x.PNG").startsWith(pngSignature));
    ASSERT_EQ(render({"-o", path("x.Bmp")}).exitCode, 0);
    EXPECT_TRUE(readFile("x.Bmp").startsWith("BM"));

    // -o -: the PNG's bytes on the output, the same image as the file.
    const CliRun piped = render({"--level", "2", "-o", "-"});
    // With "-o -" the encoded PNG goes to standard output. Byte equality with the file written for
    // the same level shows that both paths use one encoder.
    ASSERT_EQ(piped.exitCode, 0) << piped.err.constData();
    ASSERT_EQ(render({"--level", "2", "-o", path("l2.png")}).exitCode, 0);
    EXPECT_EQ(piped.out, readFile("l2.png"));
}

// --all-cels writes one file per cel, adding -0, -1, -2 to the -o stem. --sheet puts the cels side
// by side in a single image.
TEST_F(CliRender, EveryCelAsFilesOrOneSheet)
{
    // The target folder is created here; the test does not rely on render creating it.
    QDir().mkpath(path("frames"));
    ASSERT_EQ(render({"--all-cels", "-o", path("frames/anim.png")}).exitCode, 0);
    // File suffixes count from 0 while --cel counts from 1, so anim-0.png must equal the render of
    // --cel 1.
    for (int c = 0; c < 3; ++c) {
        const QString single = path(QStringLiteral("cel%1.png").arg(c));
        ASSERT_EQ(render({"--cel", QString::number(c + 1), "-o", single}).exitCode, 0);
        EXPECT_EQ(readFile(QStringLiteral("frames/anim-%1.png").arg(c)), readFile(single)) << c;
    }
    // There are exactly as many files as cels: three cels, so no anim-3.png.
    EXPECT_FALSE(QFileInfo::exists(path("frames/anim-3.png")));

    // At level 2 each 8 x 4 cel is 4 x 2, so three side by side give 12 x 2. The BMP keeps the
    // colour map as its index table.
    ASSERT_EQ(render({"--sheet", "--level", "2", "-o", path("sheet.bmp")}).exitCode, 0);
    const QImage sheet(path("sheet.bmp"));
    ASSERT_EQ(sheet.size(), QSize(12, 2));
    EXPECT_EQ(sheet.colorTable(), ColorTable(rampColorMap()));
    for (int c = 0; c < 3; ++c)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(sheet.pixelIndex(4 * c + x, 1), patternPixel(x, 1, 10 * c + 1)) << c << x;
    // Without --level the sheet uses level 1: three 8-pixel cels give 24 x 4.
    const CliRun piped = render({"--sheet", "-o", "-"});
    EXPECT_EQ(QImage::fromData(piped.out, "png").size(), QSize(24, 4));

    // A colour MAT's swatches side by side.
    mat = writeFile("colours.mat", colorMat({5, 6}));
    // A colour MAT with two cels gives 128 x 64, i.e. two 64 x 64 swatches. x = 100 falls in the
    // second swatch, which has colour 6.
    ASSERT_EQ(render({"--sheet", "-o", path("swatches.png")}).exitCode, 0);
    const QImage swatches(path("swatches.png"));
    EXPECT_EQ(swatches.size(), QSize(128, 64));
    EXPECT_EQ(swatches.pixelIndex(100, 10), 6);

    // Each of these option combinations is refused as a usage error (exit 2): --all-cels with "-o
    // -", --cel with --sheet, and --cel with --all-cels.
    for (const QStringList &arguments : {QStringList {"--all-cels", "-o", "-"},
                                         QStringList {"--cel", "1", "--sheet", "-o", "x.png"},
                                         QStringList {"--cel", "2", "--all-cels", "-o", "x.png"}}) {
        SCOPED_TRACE(qPrintable(arguments.join(' ')));
        EXPECT_EQ(render(arguments).exitCode, 2);
    }
}

// Tables built here make level 10 map index i to 255 - i and leave every other level as the
// identity, so an effect of --light shows only at level 10.
TEST_F(CliRender, LightLevelsOfTheColourMap)
{
    // Level 10 shows index i as 255 - i; every other level as itself.
    TLightTables tables {};
    // All tables start as the identity; only level 10 is overwritten below.
    for (auto &table : tables)
        for (int i = 0; i < 256; ++i)
            table[i] = std::uint8_t(i);
    for (int i = 0; i < 256; ++i)
        tables[10][i] = std::uint8_t(255 - i);
    const TColorMap ramp = rampColorMap();
    // Because light tables are passed, the written colour map carries them. Reassigning palette
    // makes every later render use this map.
    palette = writeFile("full.cmp", cmpBytes(ramp, tables));

    // Cel 2's level-1 pixels use seed 10.
    const CliRun dim = render({"--light", "10", "--cel", "2", "-o", path("dim.png")});
    ASSERT_EQ(dim.exitCode, 0) << dim.err.constData();
    const QImage image(path("dim.png"));
    ASSERT_EQ(image.size(), QSize(8, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // The light table is applied first, then the colour map. A pixel of index 3 therefore
            // shows ramp[252], and the comparison uses RGB values, not indices.
            const TRgb expected = ramp[255 - patternPixel(x, y, 10)];
            EXPECT_EQ(image.pixel(x, y), qRgb(expected.Red, expected.Green, expected.Blue))
                << x << " " << y;
        }
    // Level 63 of these tables is the colour map itself.
    ASSERT_EQ(render({"--light", "63", "-o", path("full.png")}).exitCode, 0);
    // Level 63 is the identity here, so its output must equal a render without --light byte for
    // byte.
    ASSERT_EQ(render({"-o", path("plain.png")}).exitCode, 0);
    EXPECT_EQ(readFile("full.png"), readFile("plain.png"));

    // 64 and -1 lie outside the levels accepted above, "dim" is not a number, and --light cannot
    // go with --own-palette. All four exit with 2 before anything is written.
    for (const QStringList &arguments :
         {QStringList {"--light", "64"}, QStringList {"--light", "-1"},
          QStringList {"--light", "dim"}, QStringList {"--light", "5", "--own-palette"}}) {
        SCOPED_TRACE(qPrintable(arguments.join(' ')));
        EXPECT_EQ(render(arguments + QStringList {"-o", path("bad.png")}).exitCode, 2);
    }

    // A colour map of colours only: a clear refusal, and nothing written.
    palette = writeFile("plain.cmp", cmpBytes(ramp));
    // A map without light tables makes --light fail with exit 1, a problem in the input file
    // rather than in the usage.
    const CliRun refused = render({"--light", "10", "-o", path("none.png")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.errText().contains(QStringLiteral("plain.cmp: it has no light tables")))
        << refused.err.constData();
    // This also checks that no case of the loop above created bad.png.
    EXPECT_FALSE(QFileInfo::exists(path("bad.png")));
    EXPECT_FALSE(QFileInfo::exists(path("none.png")));
}

// Reuses CliRender's setup for a test that starts the program through runProgram rather than
// runCommand.
class CliRenderProgram : public CliRender
{
};

TEST_F(CliRenderProgram, APngGoesThroughAPipe)
{
    const CliRun piped = runProgram({"render", mat, "--palette", palette, "--cel", "3", "-o", "-"});
    ASSERT_EQ(piped.exitCode, 0) << piped.err.constData();
    // No -q is passed, yet a piped render writes nothing to standard error.
    EXPECT_TRUE(piped.err.isEmpty());
    ASSERT_EQ(render({"--cel", "3", "-o", path("c3.png")}).exitCode, 0);
    EXPECT_EQ(piped.out, readFile("c3.png"));
    const QImage image = QImage::fromData(piped.out, "png");
    ASSERT_EQ(image.size(), QSize(8, 4));
    // Cel 3 at level 1 uses seed 20.
    EXPECT_EQ(image.pixelIndex(5, 2), patternPixel(5, 2, 20));

    // Even without --palette, the bad extension is refused with exit 2 and nothing reaches
    // standard output.
    const CliRun refused = runProgram({"render", mat, "-o", path("x.jpg")});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.contains(".bmp or .png"));
}

class CliCheck : public CoreTest
{
};

// check walks the folder and its sub folder and picks up .mat names in any case, such as
// UPPER.MAT, while skipping notes.txt. Standard output lists only the files with findings; the
// totals go to standard error. The exit code is 1 because two files are invalid.
TEST_F(CliCheck, AFolderOfValidInvalidAndSuspiciousMats)
{
    // Entries 200 to 255 of this colour map are black; the pattern of small levels stays below.
    TColorMap map = rampColorMap();
    // Indices 200 to 255 become black, so cel 2 of black.mat, with colour 230, is reported as
    // drawn in black.
    for (int i = 200; i < 256; ++i)
        map[i] = TRgb {0, 0, 0};
    const QString palette = writeFile("black.cmp", cmpBytes(map));
    QDir().mkpath(path("mats/sub"));
    MatBytes levels;
    // Cel 1 uses texture 0 and cel 2 uses texture 1. The first texture holds levels of 8, 4 and 2
    // pixels and the second holds a single level, which gives the level-count warning.
    levels.header(2, 2).textureRecord(0, 0).textureRecord(0, 1);
    levels.textureHeader(8, 8, 0, 3)
        .raw(patternLevel(8, 8, 0))
        .raw(patternLevel(4, 4, 0))
        .raw(patternLevel(2, 2, 0));
    levels.textureHeader(8, 8, 0, 1).raw(patternLevel(8, 8, 1));
    writeFile("mats/ok.mat", textureMat({{1, 0}}, 8, 8, 1));
    writeFile("mats/UPPER.MAT", colorMat({3}));
    writeFile("mats/sub/levels.mat", levels.bytes);
    writeFile("mats/black.mat", colorMat({5, 230}));
    // 2048 x 2 pixels fill exactly 4096 bytes, so the file is complete, but its width is over the
    // game's 1024-pixel limit.
    writeFile("mats/big.mat",
              MatBytes()
                  .header(2, 1)
                  .textureRecord(0, 0)
                  .textureHeader(2048, 2, 0, 1)
                  .raw(QByteArray(4096, '\1'))
                  .bytes);
    // Keeping only the first 150 bytes cuts the pixels of texture 1 short.
    writeFile("mats/bad.mat", textureMat({{1, 0}}, 8, 8, 1).left(150));
    // 31 cels, one more than the 30 that are supported.
    writeFile("mats/c31.mat", colorMat(std::vector<std::int32_t>(31, 1)));
    writeFile("mats/notes.txt", "not looked at");

    const CliRun run = runCommand({"check", "--palette", palette, path("mats")});
    EXPECT_EQ(run.exitCode, 1);
    const QString m = QDir::toNativeSeparators(path("mats")) + QDir::separator();
    const QString sub = QStringLiteral("sub") + QDir::separator();
    EXPECT_EQ(
        run.outText(),
        m + "bad.mat: Invalid MAT: the pixels of texture 1 are incomplete\n" + m
            + "big.mat: warning: cel 1 is 2048 x 2 pixels; the game loads at most 1024 on "
              "a side\n"
            + m
            + "black.mat: warning: cel 2 uses colour index 230, which black.cmp leaves "
              "black\n"
            + m + "c31.mat: MATs with more than 30 cels are not supported (this one declares 31).\n"
            + m + sub
            + "levels.mat: warning: its cels have different mipmap level counts (cel 1: 3, "
              "cel 2: 1); the texture keeps 1\n");
    // 7 counts every .mat file, including UPPER.MAT and the two valid ones; notes.txt is not
    // counted.
    EXPECT_EQ(run.errText(), "7 checked, 2 invalid, 3 suspicious\n");

    // --json prints one JSON object per line for every file, valid ones included. Within a folder,
    // names come in byte order ("UPPER" before "bad"), and the sub folder's files come after them.
    const CliRun json = runCommand({"check", "--json", "--palette", palette, path("mats")});
    QStringList statuses;
    for (const QByteArray &line : json.out.split('\n')) {
        if (!line.isEmpty())
            statuses << QFileInfo(QJsonDocument::fromJson(line)["file"].toString()).fileName() + " "
                    + QJsonDocument::fromJson(line)["status"].toString();
    }
    EXPECT_EQ(statuses,
              (QStringList {"UPPER.MAT valid", "bad.mat invalid", "big.mat suspicious",
                            "black.mat suspicious", "c31.mat invalid", "ok.mat valid",
                            "levels.mat suspicious"}));

    // Valid files alone say nothing; a name that is nothing is invalid.
    const CliRun clean = runCommand({"check", "--palette", palette, path("mats/ok.mat")});
    // A valid file on its own produces nothing on either stream and exits with 0.
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_TRUE(clean.out.isEmpty());
    EXPECT_TRUE(clean.err.isEmpty());
    const CliRun missing = runCommand({"check", "--palette", palette, path("nothing")});
    EXPECT_EQ(missing.exitCode, 1);
    // A missing path is reported on standard output and counts as invalid.
    EXPECT_EQ(missing.outText(), path("nothing") + ": no such file or folder\n");
}

// Each case yields exactly one finding. An invalid file exits with 1 and a suspicious one with 0,
// and the JSON puts the finding under errors or warnings to match.
TEST_F(CliCheck, WhatTheGameRefusesCrashesOnOrShowsOtherwise)
{
    const QString palette = writeFile("ramp.cmp", cmpBytes(rampColorMap()));
    // A one-cel texture MAT; cases copy it and change single fields with set.
    const MatBytes one {textureMat({{}}, 8, 8, 1)};
    MatBytes shared;
    // Three cels pointing at textures 1, 0 and 1 out of two textures: shared and out of order at
    // once.
    shared.header(2, 3, 2).textureRecord(0, 1).textureRecord(0, 0).textureRecord(0, 1);
    shared.textureHeader(2, 2, 0, 1).raw("abcd").textureHeader(2, 2, 0, 1).raw("efgh");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *found; // the line after "FILE: "
        const char *status;
    } cases[] = {
        {"c17.mat", textureMat(std::vector<CelFields>(17), 2, 2, 1),
         "it has 17 cels; the game reads only 16 (it takes the record of cel 17 for a texture "
         "header)",
         "invalid"},
        {"zero.mat", textureMat({{}}, 2, 2, 4),
         "cel 1 is 2 x 2 pixels with 4 mipmap levels; the game reads level 3 as 0 x 0 pixels",
         "invalid"},
        {"v49.mat", MatBytes(one).set(4, 49).bytes,
         "Invalid MAT: it is version 49; the game reads only version 50", "invalid"},
        {"hicolor.mat", MatBytes(one).set(20, 1).set(24, 16).bytes,
         "Invalid MAT: it has 16-bit pixels (16-bit flag 1, 16 bits per pixel), which the game "
         "and Celwright do not read",
         "invalid"},
        {"c300.mat", colorMat({4, 300}),
         "cel 2's colour is 300; the game reads it from a table of 256 (0 to 255), so it reads "
         "outside it",
         "invalid"},
        {"t3.mat", textureMat({{0, 3}}, 8, 8, 1),
         "warning: cel 1's transparency is 3; the game tests only its lowest bit (transparent)",
         "suspicious"},
        {"shared.mat", shared.bytes,
         "warning: its cels share textures or show them out of order (texture index of cel 1: "
         "1, cel 2: 0, cel 3: 1); the game and Celwright show them so, older tools may not",
         "suspicious"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFile(c.name, c.bytes);
        const CliRun run = runCommand({"check", "--palette", palette, file});
        // The expected status decides both the exit code and which JSON array must hold the
        // finding.
        const bool error = QByteArray(c.status) == "invalid";
        EXPECT_EQ(run.exitCode, error ? 1 : 0);
        EXPECT_EQ(run.outText(), file + ": " + c.found + "\n");
        const CliRun json = runCommand({"check", "--json", "--palette", palette, file});
        const QJsonObject object = QJsonDocument::fromJson(json.out).object();
        EXPECT_EQ(object["status"].toString(), c.status);
        // Exactly one entry in the matching array and none in the other.
        EXPECT_EQ(object[error ? "errors" : "warnings"].toArray().size(), 1);
        EXPECT_EQ(object[error ? "warnings" : "errors"].toArray().size(), 0);
    }
}
