// celwright-cli convert with PNG and true-colour images: PNG as an equal of BMP, the import
// options (--quantize, --resize, --keep-indexed) and scripts with PNG images.

#include "CliRun.h"
#include "core/Procs.h"
#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"
#include "support/PngBuilder.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

// Runs celwright-cli convert on PNG and true-colour input and checks exit codes, error text and
// the MAT files or kept images it writes. The fixture writes a ramp colour map, and every run uses
// it and an "out" folder. Each test builds its images with the support builders, runs convert,
// then reads the results back or compares their bytes. Exit code 1 marks a refused file, 2 a usage
// error and 0 success.
class CliImageImport : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        palette = writeFile("ramp.cmp", cmpBytes(rampColorMap()));
        dest = path("out");
    }
    // Every run is quiet and gets the fixture's palette and destination ahead of the test's own
    // arguments, so tests pass only options and inputs.
    CliRun convert(const QStringList &arguments)
    {
        return runCommand(QStringList {"convert", "-q", "--palette", palette, "--dest", dest}
                          + arguments);
    }
    QString out(const QString &name) const { return dest + QDir::separator() + name; }

    QString palette;
    QString dest;
};

TEST_F(CliImageImport, AnEightBitPngGivesTheMatOfTheSameBmp)
{
    // The same 16 x 8 pattern (seed 2) is written as a BMP and as an 8-bit PNG, so equal MAT bytes
    // show PNG import matches BMP import.
    writeFile("wall.bmp", patternBmp(16, 8, 2));
    writeFile("wall.png", patternPng(16, 8, 2));
    const CliRun fromBmp = convert({"--automip", "3", path("wall.bmp")});
    ASSERT_EQ(fromBmp.exitCode, 0) << fromBmp.err.constData();
    const QByteArray bmpMat = readFile(out("wall.mat"));
    // This run writes to the same wall.mat, so the BMP's bytes are read first and compared after
    // this run replaces them.
    const CliRun fromPng = convert({"--automip", "3", "--force", path("wall.png")});
    ASSERT_EQ(fromPng.exitCode, 0) << fromPng.err.constData();
    EXPECT_EQ(readFile(out("wall.mat")), bmpMat);
}

TEST_F(CliImageImport, TrueColourIsRefusedWithAHintAndMappedWithQuantize)
{
    // Two entries of the ramp map exactly, and one transparent pixel.
    const TColorMap map = rampColorMap();
    // entry(i) is ramp colour i as opaque RGB, so a pixel made from it maps exactly to index i
    // under either distance.
    const auto entry = [&map](int i) {
        return qRgb(map[i].Red, map[i].Green, map[i].Blue);
    };
    const QString art = writeFile(
        "art.png", rgbaPng(2, 2, {entry(7), entry(200), entry(7), qRgba(1, 2, 3, 100)}));
    PngFields fourBit;
    fourBit.bitDepth = 4;
    fourBit.width = 2;
    fourBit.height = 1;
    fourBit.palette = {qRgb(0, 0, 0), entry(9)};
    // At 4 bits per pixel, byte 0x11 holds both pixels of the 2 x 1 row as palette index 1, which
    // is entry(9).
    fourBit.pixels = QByteArray(1, '\x11');
    const QString four = writeFile("four.png", pngBytes(fourBit));

    const CliRun refused = convert({art, four});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.errText().contains(
        art
        + ": Not a 256 colors BMP: it is a true-colour PNG with alpha (8 bits per channel); "
          "--quantize maps it onto the colour map\n"))
        << refused.err.constData();
    EXPECT_TRUE(refused.errText().contains(four
                                           + ": Not a 256 colors BMP: it is a 4-bit palette "
                                             "PNG; --quantize maps it onto the colour map"));
    EXPECT_FALSE(QFileInfo::exists(out("art.mat")));

    // Because the colours match ramp entries exactly, both distance measures must give the same
    // indexes.
    for (const char *distance : {"perceptual", "rgb"}) {
        SCOPED_TRACE(distance);
        const CliRun mapped = convert({"--force", "--quantize", "--color-distance", distance,
                                       "--no-autocolor", "--no-transparent", art, four});
        ASSERT_EQ(mapped.exitCode, 0) << mapped.err.constData();
        TTexture texture;
        InitTexture(texture);
        QString error;
        ASSERT_TRUE(reported(ReadMat(texture, out("art.mat")), true, error));
        const QImage &cel = texture.cel(1).level(1);
        EXPECT_EQ(PixelIndexAt(cel, 0, 0), 7);
        EXPECT_EQ(PixelIndexAt(cel, 1, 0), 200);
        // The pixel with alpha 100 lands on index 0.
        EXPECT_EQ(PixelIndexAt(cel, 1, 1), 0);
        EXPECT_TRUE(texture.cel(1).Transparent); // its transparent pixel, despite --no-transparent
        ASSERT_TRUE(reported(ReadMat(texture, out("four.mat")), true, error));
        EXPECT_EQ(PixelIndexAt(texture.cel(1).level(1), 1, 0), 9);
    }

    // --dither without --quantize, or with an unknown word, is a usage error (exit 2) rather than
    // a refused file.
    const CliRun usage = convert({"--dither", "fs", art});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_TRUE(usage.errText().contains("--dither applies to --quantize only."));
    const CliRun badWord = convert({"--quantize", "--dither", "lots", art});
    EXPECT_EQ(badWord.exitCode, 2);
    EXPECT_TRUE(badWord.errText().contains("--dither must be fs|ordered|none, not \"lots\"."));
}

TEST_F(CliImageImport, ANonPowerOfTwoImageIsRefusedWithTheNearestSizeAndResized)
{
    PngFields fields;
    fields.width = 300;
    fields.height = 100;
    fields.palette = {qRgb(1, 1, 1), qRgb(2, 2, 2)};
    // Every one of the 300 x 100 pixels is palette index 1.
    fields.pixels = QByteArray(300 * 100, '\x01');
    const QString file = writeFile("odd.png", pngBytes(fields));
    const CliRun refused = convert({file});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.errText().startsWith(
        file
        + ": Width must be a power of 2: it is 300 x 100 pixels; the nearest valid size is "
          "256 x 128; --resize scales it to that\n"))
        << refused.err.constData();

    // --keep-indexed also writes the resized cel as odd-indexed.png beside odd.mat.
    const CliRun resized = convert({"--resize", "--keep-indexed", file});
    ASSERT_EQ(resized.exitCode, 0) << resized.err.constData();
    TTexture texture;
    InitTexture(texture);
    QString error;
    ASSERT_TRUE(reported(ReadMat(texture, out("odd.mat")), true, error));
    EXPECT_EQ(texture.cel(1).level(1).size(), QSize(256, 128));
    // The cel as it became, beside its MAT, in the input's type.
    const QImage kept(out("odd-indexed.png"));
    EXPECT_EQ(kept.size(), QSize(256, 128));
    EXPECT_EQ(kept.format(), QImage::Format_Indexed8);

    // Kept images follow the rules of every target: --no-clobber leaves them alone.
    const CliRun again = convert({"--resize", "--keep-indexed", "--no-clobber", file});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.errText().contains("exists (--no-clobber)"));
}

TEST_F(CliImageImport, AScriptWithPngImagesGivesBackTheSameMat)
{
    // Colour number 0: a script does not hold the colour numbers of texture cels.
    const QString mat = writeFile("anim.mat", textureMat({{0, 0}, {0, 1}}, 16, 8, 3));
    const CliRun toScript = convert({"--image-format", "png", mat});
    ASSERT_EQ(toScript.exitCode, 0) << toScript.err.constData();
    // Cel images are named anim-<cel>-<letter>, and with png as the image format no BMP is
    // written.
    EXPECT_TRUE(QFileInfo::exists(out("anim-1-C.png")));
    EXPECT_FALSE(QFileInfo::exists(out("anim-0-A.bmp")));
    const QByteArray script = readFile(out("anim.cws"));
    EXPECT_TRUE(script.contains("anim-0-A.png|anim-0-B.png|anim-0-C.png")) << script.constData();

    const QString back = path("back");
    const CliRun toMat
        = runCommand({"convert", "-q", "--palette", palette, "--dest", back, out("anim.cws")});
    ASSERT_EQ(toMat.exitCode, 0) << toMat.err.constData();
    EXPECT_EQ(readFile(back + "/anim.mat"), readFile(mat));
}

TEST_F(CliImageImport, QuantizedMatsAreTheSameForAnyNumberOfJobs)
{
    // Smooth true-colour art, where dithering carries error across the whole image.
    QStringList files;
    for (int n = 0; n < 6; ++n) {
        QList<QRgb> pixels;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                pixels.push_back(qRgb((x * 8 + n * 40) & 255, y * 8, (x * y + n * 17) & 255));
        files << writeFile(QStringLiteral("art%1.png").arg(n), rgbaPng(32, 32, pixels));
    }
    for (const char *dither : {"none", "fs", "ordered"}) {
        SCOPED_TRACE(dither);
        QMap<QString, QByteArray> first;
        // For each dither mode, the MATs from 1 job are the reference that the 2- and 4-job runs
        // must match exactly.
        for (const char *jobs : {"1", "2", "4"}) {
            const CliRun run = convert(
                QStringList {"--force", "--quantize", "--dither", dither, "-j", jobs} + files);
            ASSERT_EQ(run.exitCode, 0) << run.err.constData();
            QMap<QString, QByteArray> mats;
            for (int n = 0; n < 6; ++n)
                mats.insert(QString::number(n), readFile(out(QStringLiteral("art%1.mat").arg(n))));
            // After one run, mats holds six entries, so first is filled only once per dither mode.
            if (first.isEmpty())
                first = mats;
            else
                EXPECT_TRUE(mats == first) << jobs;
        }
    }
}
