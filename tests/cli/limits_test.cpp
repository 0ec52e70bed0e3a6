// celwright-cli on files that declare far more than they hold: a PNG whose header sizes overflow,
// MATs whose cels all show one texture and scripts of many images, so that a small file asks for
// a large output. Each is refused with its reason before the work, and writes nothing.

#include "CliRun.h"
#include "core/Procs.h"
#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"
#include "support/PngBuilder.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFileInfo>

class CliLimits : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        palette = writeFile("ramp.cmp", cmpBytes(rampColorMap()));
        // Three cels that all show one 1024 x 1024 texture: 1 MiB of pixels makes 3 MiB of
        // images.
        MatBytes mat;
        mat.header(2, 3, 1).textureRecord(1, 0).textureRecord(2, 0).textureRecord(3, 0);
        mat.textureHeader(1024, 1024, 0, 1).raw(patternLevel(1024, 1024, 7));
        shared = writeFile("shared.mat", mat.bytes);
        clearOutput();
    }
    CliRun run(const QString &command, const QStringList &arguments)
    {
        return runCommand(QStringList {command, "--palette", palette} + arguments);
    }
    bool anyOutput() const { return !QDir(path("out")).isEmpty(); }
    void clearOutput() const
    {
        QDir(path("out")).removeRecursively();
        QDir().mkpath(path("out"));
    }

    QString palette;
    QString shared;
};

TEST_F(CliLimits, AHugePngHeaderIsRefusedWithoutTouchingItsSize)
{
    // 2147483647 x 2147483647 RGB and 20 KiB of zeros in about 100 bytes: once it overflowed a
    // buffer on the stack from the failure's --quantize hint, in the program itself.
    const QString file = writeFile("evil.png", hugePng(2));
    const struct
    {
        QStringList options;
        QString reason;
    } cases[] = {
        {{}, "Not a 256 colors BMP: it is a true-colour PNG (8 bits per channel)"},
        {{"--quantize", "--resize"},
         "Image too large: it is 2147483647 x 2147483647 pixels, more than 4096 on a side"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.options.join(' ')));
        const CliRun converted
            = runProgram(QStringList {"convert", "-q", "--palette", palette, "--dest", path("out")}
                         + c.options + QStringList {file});
        ASSERT_FALSE(converted.crashed);
        EXPECT_EQ(converted.exitCode, 1);
        EXPECT_EQ(converted.errText(),
                  QDir::toNativeSeparators(file) + ": " + c.reason
                      + "\n0 converted, 1 failed, 0 skipped\n");
        EXPECT_FALSE(anyOutput());
    }
}

TEST_F(CliLimits, RendersOfEveryCelAreMeasuredFromTheHeadersFirst)
{
    const QString refusal = QDir::toNativeSeparators(shared)
        + ": its 3 cels would make 3 MB of pixels, more than the limit of 2 MB; --limit-mb "
          "raises the limit\n";
    for (const char *mode : {"--sheet", "--all-cels"}) {
        SCOPED_TRACE(mode);
        const QString out = path("out/cels.png");
        const CliRun refused = run("render", {shared, mode, "--limit-mb", "2", "-o", out});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.errText(), refusal);
        EXPECT_FALSE(anyOutput());
        // Raised to what they make, and by default (32 MB), they are made.
        for (const QStringList &limit : {QStringList {"--limit-mb", "3"}, QStringList {}}) {
            const CliRun made = run("render", QStringList {shared, mode, "-o", out} + limit);
            EXPECT_EQ(made.exitCode, 0) << made.err.constData();
            EXPECT_TRUE(anyOutput());
            clearOutput();
        }
    }
    // One cel is no sheet: nothing to hold it to.
    EXPECT_EQ(
        run("render", {shared, "--cel", "2", "--limit-mb", "1", "-o", path("one.png")}).exitCode,
        0);
    for (const char *limit : {"0", "-5", "lots"})
        EXPECT_EQ(
            run("render", {shared, "--sheet", "--limit-mb", limit, "-o", path("x.png")}).exitCode,
            2)
            << limit;
}

TEST_F(CliLimits, ScriptsAreMeasuredBeforeThePixelsAreReadEitherWay)
{
    // A script of three distinct 1024 x 1024 images: 3 MiB of pixels to decode for one MAT.
    QByteArray script = "CLWT\r\nFILENAME: three.mat\r\n\r\nTEXTURES: 3\r\n";
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("cel%1.bmp").arg(i);
        writeFile(name, patternBmp(1024, 1024, i));
        script += name.toLatin1() + "\r\n";
    }
    const QString three = writeFile("three.cws", script);
    const struct
    {
        QString source;
        QString reason;
        const char *made;
    } cases[] = {
        {shared,
         "The images of its script would hold 3 MB of pixels, more than the limit of 2 MB; "
         "--limit-mb raises the limit",
         "out/shared-2.bmp"},
        {three,
         "The images of three.cws hold 3 MB of pixels; a script may use at most 2 MB; "
         "--limit-mb raises the limit.",
         "out/three.mat"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.source));
        const QStringList convert {"-q", "--dest", path("out"), c.source};
        const CliRun refused = run("convert", QStringList {"--limit-mb", "2"} + convert);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.errText(),
                  QDir::toNativeSeparators(c.source) + ": " + c.reason
                      + "\n0 converted, 1 failed, 0 skipped\n");
        EXPECT_FALSE(anyOutput());
        const CliRun made = run("convert", QStringList {"--limit-mb", "3"} + convert);
        EXPECT_EQ(made.exitCode, 0) << made.err.constData();
        EXPECT_TRUE(QFileInfo::exists(path(QLatin1String(c.made))));
        clearOutput();
    }
}
