/*
 * Exercises the celwright-cli commands info, render, convert and check from end to end. Inputs are
 * built in memory with the support builders (textureMat, colorMat, patternBmp, cmpBytes), written
 * into the fixture's folder with writeFile, and passed by path. The Cli tests call runCommand in
 * this process and inspect exit codes, both streams and the files written. The CliProgram tests
 * use runProgram where only a real process shows the behaviour: the usage line's name, the core's
 * default message function, an input that is no terminal, and corrupt files. Exit code 0 means
 * success or help, 1 a refused or failed file, and 2 a usage error.
 */
#include "CliRun.h"
#include "core/Procs.h"
#include "platform/SettingsStore.h"
#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Expected JSON for one mipmap level; each level halves both sides, so a 32 x 16 first level is
// followed by 16 x 8 and 8 x 4.
QJsonObject level(int width, int height)
{
    return QJsonObject {{"width", width}, {"height", height}};
}

} // namespace

// The commands run in this process; CliProgram runs the program.
class Cli : public CoreTest
{
};

class CliProgram : public CoreTest
{
};

TEST_F(Cli, InfoJsonReportsEveryField)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        QJsonObject expected;
    };
    // Thirty cels of colour value 300, which info reports as 44 (300 - 256), just as the texture
    // record 256 + 9 below is reported as 9. Thirty is the largest accepted cel count; 31 is
    // refused further down.
    std::vector<std::int32_t> thirty(30, 300);
    QJsonArray thirtyCels;
    for (int i = 0; i < 30; ++i)
        thirtyCels.append(
            QJsonObject {{"color", 44}, {"transparent", false}, {"levels", QJsonArray {}}});
    const Case cases[] = {
        {"texture.mat", textureMat({{7, 1}, {256 + 9, 0}, {3, 2}}, 32, 16, 3),
         QJsonObject {
             {"kind", "texture"},
             {"celCount", 3},
             {"levelCount", 3},
             {"cels",
              QJsonArray {
                  QJsonObject {{"color", 7},
                               {"transparent", true},
                               {"levels", QJsonArray {level(32, 16), level(16, 8), level(8, 4)}}},
                  QJsonObject {{"color", 9},
                               {"transparent", false},
                               {"levels", QJsonArray {level(32, 16), level(16, 8), level(8, 4)}}},
                  // 2 leaves the reset value: not transparent by default.
                  QJsonObject {
                      {"color", 3},
                      {"transparent", false},
                      {"levels", QJsonArray {level(32, 16), level(16, 8), level(8, 4)}}}}}}},
        {"colour30.mat", colorMat(thirty),
         QJsonObject {
             {"kind", "color"}, {"celCount", 30}, {"levelCount", 1}, {"cels", thirtyCels}}},
    };
    // Each case writes its file under its own name, and the same expectations apply to the texture
    // and to the colour MAT.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run
            = runCommand({"info", "--json", writeFile(QString::fromLatin1(c.name), c.bytes)});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        // The --json output must be exactly one line.
        EXPECT_EQ(run.out.count('\n'), 1);
        const QJsonDocument document = QJsonDocument::fromJson(run.out);
        EXPECT_EQ(document.object(), c.expected) << run.out.constData();
    }

    // texture.mat was written by the loop above; without --json the output is a summary sentence.
    const CliRun summary = runCommand({"info", path("texture.mat")});
    EXPECT_EQ(summary.exitCode, 0);
    EXPECT_TRUE(summary.out.contains("texture MAT, 3 cel(s), 3 mipmap level(s)"));
}

TEST_F(Cli, InfoReadsHeadersAloneAndPixelsOnRequest)
{
    // One 4 x 4 cel of indices 0 and 5 (level 2 adds 9), one of 1 to 16.
    QByteArray first(16, '\5');
    // Cel 1 has index 0 at its first pixel and 5 on the other 15, then four 9s on its 2 x 2 level,
    // so it uses 3 distinct indices including 0. Cel 2 uses 1 to 16 and then 1 again, so 16
    // indices and no 0.
    first[0] = 0;
    QByteArray second;
    for (int i = 1; i <= 16; ++i)
        second.append(char(i));
    MatBytes mat;
    mat.header(2, 2).textureRecord(7, 0).textureRecord(9, 1);
    mat.textureHeader(4, 4, 1, 2).raw(first + QByteArray(4, '\x09'));
    mat.textureHeader(4, 4, 0, 2).raw(second + QByteArray(4, '\x01'));
    const QString texture = writeFile("pixels.mat", mat.bytes);
    const QString colour = writeFile("colour.mat", colorMat({3, 4}));

    // What --pixels adds is all that differs from the header-only output.
    auto withoutPixelFacts = [](QJsonObject object) {
        QJsonArray cels = object["cels"].toArray();
        for (QJsonValueRef cel : cels) {
            QJsonObject fields = cel.toObject();
            fields.remove("indicesUsed");
            fields.remove("usesIndex0");
            cel = fields;
        }
        object["cels"] = cels;
        return object;
    };
    // For both the texture and the colour MAT, the JSON and text outputs with --pixels must equal
    // those without it once the pixel facts are removed.
    for (const QString &file : {texture, colour}) {
        SCOPED_TRACE(file.toStdString());
        const CliRun json = runCommand({"info", "--json", file});
        const CliRun fullJson = runCommand({"info", "--json", "--pixels", file});
        ASSERT_EQ(json.exitCode, 0);
        ASSERT_EQ(fullJson.exitCode, 0);
        EXPECT_EQ(QJsonDocument::fromJson(json.out).object(),
                  withoutPixelFacts(QJsonDocument::fromJson(fullJson.out).object()));

        const CliRun text = runCommand({"info", file});
        QString fullText = runCommand({"info", "--pixels", file}).outText();
        // Strips the text form's pixel suffix, both ", uses 3 indices including 0" and ", uses 16
        // indices".
        fullText.remove(QRegularExpression(", uses \\d+ indices( including 0)?"));
        EXPECT_EQ(text.outText(), fullText);
    }

    const QJsonArray cels
        = QJsonDocument::fromJson(runCommand({"info", "--json", "--pixels", texture}).out)
              .object()["cels"]
              .toArray();
    // The counts traced above: 3 with index 0 for cel 1, and 16 without it for cel 2.
    EXPECT_EQ(cels[0].toObject()["indicesUsed"], 3);
    EXPECT_EQ(cels[0].toObject()["usesIndex0"], true);
    EXPECT_EQ(cels[1].toObject()["indicesUsed"], 16);
    EXPECT_EQ(cels[1].toObject()["usesIndex0"], false);
    EXPECT_EQ(runCommand({"info", "--pixels", texture}).outText(),
              "pixels.mat: texture MAT, 2 cel(s), 2 mipmap level(s)\n"
              "  cel 1: colour 7, transparent 4x4 2x2, uses 3 indices including 0\n"
              "  cel 2: colour 9, opaque 4x4 2x2, uses 16 indices\n");

    // A file the headers promise more than it holds is refused without reading pixels, with
    // the reason a full read gives.
    const QByteArray cuts[]
        = {mat.bytes.chopped(1), mat.bytes.left(76 + 80 + 24 + 19), mat.bytes.left(100)};
    for (const QByteArray &cut : cuts) {
        const QString file = writeFile("cut.mat", cut);
        const CliRun headers = runCommand({"info", file});
        const CliRun full = runCommand({"info", "--pixels", file});
        EXPECT_EQ(headers.exitCode, 1);
        EXPECT_TRUE(headers.out.isEmpty());
        EXPECT_TRUE(headers.errText().startsWith(path("cut.mat") + ": Invalid MAT"))
            << headers.err.constData();
        // The header-only read and the full read must give the same reason byte for byte.
        EXPECT_EQ(headers.err, full.err);
        EXPECT_EQ(full.exitCode, 1);
    }
    EXPECT_EQ(runCommand({"info", writeFile("cut.mat", mat.bytes.chopped(1))}).errText(),
              path("cut.mat") + ": Invalid MAT: the pixels of texture 2 are incomplete\n");
}

TEST_F(Cli, RefusalsAndUsageErrors)
{
    // 31 cels is one past the limit; the refusal prints nothing on standard output and exits 1.
    std::vector<std::int32_t> thirtyOne(31, 1);
    const CliRun tooMany
        = runCommand({"info", "--json", writeFile("c31.mat", colorMat(thirtyOne))});
    EXPECT_EQ(tooMany.exitCode, 1);
    EXPECT_TRUE(tooMany.out.isEmpty());
    EXPECT_EQ(tooMany.errText(),
              path("c31.mat")
                  + ": MATs with more than 30 cels are not supported (this one declares 31).\n");

    const CliRun missing = runCommand({"info", path("missing.mat")});
    EXPECT_EQ(missing.exitCode, 1);
    // A missing file is a refusal (exit 1) with the reason in parentheses, not a usage error.
    EXPECT_EQ(missing.errText(), path("missing.mat") + ": Cannot open file (no such file)\n");

    // Each of these is a usage error (exit 2): no command, a command without its file, an unknown
    // command, an unknown option, render without -o, and a --cel that is not a number.
    for (const QStringList &arguments :
         {QStringList {}, QStringList {"info"}, QStringList {"frobnicate"},
          QStringList {"info", "--bogus", "a.mat"}, QStringList {"render", "a.mat"},
          QStringList {"render", "a.mat", "--cel", "x", "-o", "out.bmp"}}) {
        SCOPED_TRACE(qPrintable(arguments.join(' ')));
        EXPECT_EQ(runCommand(arguments).exitCode, 2);
    }
    EXPECT_EQ(runCommand({"--help"}).exitCode, 0);
    // A command's help is no usage error.
    const CliRun help = runCommand({"info", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("Shows what a MAT file holds"));
}

TEST_F(Cli, RenderWritesTheLevelsIndicesWithTheColourMap)
{
    // The expected Qt colour table is the ramp colour map taken entry by entry.
    const TColorMap ramp = rampColorMap();
    const QString palette = writeFile("ramp.cmp", cmpBytes(ramp));
    const QString mat = writeFile("wall.mat", textureMat({{1, 0}, {2, 0}}, 32, 16, 3));
    QList<QRgb> rampTable;
    for (const TRgb &e : ramp)
        rampTable << qRgb(e.Red, e.Green, e.Blue);

    // Both output formats must come back as 8-bit indexed images with the level's indices and the
    // ramp; level 2 of a 32 x 16 texture is 16 x 8.
    for (const char *name : {"out.bmp", "out.png"}) {
        SCOPED_TRACE(name);
        const QString out = path(QString::fromLatin1(name));
        const CliRun run = runCommand(
            {"render", mat, "--palette", palette, "--cel", "2", "--level", "2", "-o", out});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        const QImage image(out);
        ASSERT_EQ(image.format(), QImage::Format_Indexed8);
        ASSERT_EQ(image.size(), QSize(16, 8));
        EXPECT_EQ(image.colorTable(), rampTable);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(image.pixelIndex(x, y), patternPixel(x, y, 11)) << x << "," << y;
    }
    // The BMP is 8 bits per pixel with a 256-entry palette.
    const QByteArray bmp = readFile("out.bmp");
    // Byte 28 of a BMP file is the info header's bit count: 14 bytes of file header plus offset 14
    // inside the info header.
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(quint8(bmp[28]), 8);

    // A colour MAT renders its 64 x 64 swatch; its own palette is black.
    const QString colours = writeFile("colours.mat", colorMat({5, 17}));
    ASSERT_EQ(
        runCommand({"render", colours, "--palette", palette, "--cel", "2", "-o", path("c.bmp")})
            .exitCode,
        0);
    QImage swatch(path("c.bmp"));
    EXPECT_EQ(swatch.size(), QSize(64, 64));
    // Every pixel of a colour cel's swatch is the cel's colour value, 17 for cel 2, and its colour
    // comes from the palette given.
    EXPECT_EQ(swatch.pixelIndex(40, 40), 17);
    EXPECT_EQ(swatch.color(17), rampTable[17]);
    ASSERT_EQ(runCommand({"render", colours, "--own-palette", "-o", path("own.bmp")}).exitCode, 0);
    // With --own-palette the colour MAT's own palette, black, is used instead.
    EXPECT_EQ(QImage(path("own.bmp")).color(5), qRgb(0, 0, 0));

    // Without --palette: the default palette beside the program.
    ASSERT_EQ(runCommand({"render", mat, "-o", path("d.bmp")}).exitCode, 0);

    // Each is refused with exit 1 and a reason: cel 3 of a 2-cel texture, level 4 of a 3-level
    // texture, a MAT given as the palette, and an output folder that does not exist.
    for (const QStringList &arguments :
         {QStringList {"render", mat, "--cel", "3", "-o", path("x.bmp")},
          QStringList {"render", mat, "--level", "4", "-o", path("x.bmp")},
          QStringList {"render", mat, "--palette", mat, "-o", path("x.bmp")},
          QStringList {"render", mat, "--palette", palette, "-o", path("no/such/x.bmp")}}) {
        SCOPED_TRACE(qPrintable(arguments.join(' ')));
        const CliRun run = runCommand(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(run.err.isEmpty());
    }
}

TEST_F(Cli, ConvertPrintsTheRunsLinesAndDone)
{
    // a.mat is turned into a build script a.cws and b.bmp into b.mat, each reported by its read
    // and write lines.
    writeFile("a.mat", textureMat({{1, 0}}, 8, 8, 1));
    writeFile("b.bmp", patternBmp(16, 16, 4));
    const QString dest = path("out");
    ASSERT_TRUE(QDir().mkpath(dest));
    const QString palette = writeFile("ramp.cmp", cmpBytes(rampColorMap()));

    const CliRun run
        = runCommand({"convert", "-j", "1", "--dest", dest, "--palette", palette, "--automip", "3",
                      "--transparent", "--align", "even", path("a.mat"), path("b.bmp")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // The written paths use the native separator, while the read lines show only the file name.
    const QString sep = QDir::separator();
    const QString expected = "Reading a.mat...\n          ...succeeded.\nWriting " + dest + sep
        + "a.cws...\n          ...succeeded.\nReading b.bmp...\n          ...succeeded.\n"
          "Writing "
        + dest + sep + "b.mat...\n          ...succeeded.\nDone!\n";
    EXPECT_EQ(QString::fromLocal8Bit(run.out), expected);

    // The overrides reached the run: three levels, transparent, even pixels.
    const CliRun info = runCommand({"info", "--json", dest + "/b.mat"});
    const QJsonObject cel
        = QJsonDocument::fromJson(info.out).object()["cels"].toArray()[0].toObject();
    EXPECT_EQ(cel["levels"].toArray().size(), 3);
    EXPECT_TRUE(cel["transparent"].toBool());
    ASSERT_EQ(runCommand({"render", dest + "/b.mat", "--level", "2", "--palette", palette, "-o",
                          path("l2.bmp")})
                  .exitCode,
              0);
    // With --align even, level 2's pixel (3, 5) comes from level 1's (6, 10), each coordinate
    // doubled.
    EXPECT_EQ(QImage(path("l2.bmp")).pixelIndex(3, 5), patternPixel(6, 10, 4));

    // The tool reads the user's settings but never stores them.
    EXPECT_FALSE(QFileInfo::exists(path("config/Lanternfield/Celwright.conf")));
}

// Every convert usage error exits 2, leaves standard output empty and prints the tool's name, a
// message naming the offending value, and the hint to convert --help.
TEST_F(Cli, ConvertUsageErrorsNameTheValue)
{
    writeFile("b.bmp", patternBmp(4, 4, 0));
    const struct
    {
        QStringList arguments;
        const char *message;
    } cases[] = {
        {{"convert"}, "convert needs at least one file."},
        {{"convert", "--automip", "5", path("b.bmp")}, "--automip must be 1 to 4, not 5."},
        {{"convert", "--automip", "many", path("b.bmp")},
         "--automip needs a whole number, not \"many\"."},
        {{"convert", "--align", "diagonal", path("b.bmp")},
         "--align must be even or odd, not \"diagonal\"."},
        {{"convert", "--transparent", "--no-transparent", path("b.bmp")},
         "--transparent and --no-transparent exclude each other."},
        {{"convert", "--force", "--no-clobber", path("b.bmp")},
         "--force and --no-clobber exclude each other."},
        {{"convert", "-j", "0", path("b.bmp")}, "-j must be 1 or more, not 0."},
        {{"convert", "--bogus", path("b.bmp")}, "Unknown option 'bogus'."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        const CliRun run = runCommand(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.errText(),
                  QStringLiteral("celwright-cli: %1\nTry 'celwright-cli convert --help' for more "
                                 "information.\n")
                      .arg(QLatin1String(c.message)));
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST_F(Cli, HelpAndVersionOnEveryCommand)
{
    // Each command must accept all three help spellings and both version options, and its usage
    // line must name the command.
    for (const char *command : {"info", "render", "convert", "check"}) {
        SCOPED_TRACE(command);
        for (const char *option : {"--help", "-h", "--help-all"}) {
            const CliRun help = runCommand({command, option});
            EXPECT_EQ(help.exitCode, 0) << option;
            EXPECT_TRUE(help.outText().startsWith(
                QStringLiteral("Usage: celwright-cli %1 [options] ").arg(command)))
                << help.out.constData();
            EXPECT_TRUE(help.out.contains("Examples:"));
        }
        for (const char *option : {"-V", "--version"})
            EXPECT_EQ(runCommand({command, option}).outText(), "celwright-cli 2.00\n");
    }
    // At the top level -v is a version option too.
    for (const char *option : {"-V", "--version", "-v"}) {
        const CliRun version = runCommand({option});
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_EQ(version.outText(), "celwright-cli 2.00\n");
    }
    const CliRun help = runCommand({"--help"});
    EXPECT_TRUE(help.outText().startsWith("Usage: celwright-cli [options] COMMAND [ARGS...]\n"));
    // --help-all adds every command's help after the overview.
    const CliRun all = runCommand({"--help-all"});
    EXPECT_EQ(all.exitCode, 0);
    for (const char *command : {"info", "render", "convert", "check"})
        EXPECT_TRUE(all.out.contains(QByteArray("Usage: celwright-cli ") + command + " [options]"));
}

TEST_F(Cli, CommandsTakeTheStoredSettingsAndLeaveTheCoresStateAlone)
{
    writeFile("b.bmp", patternBmp(8, 8, 3));
    ASSERT_NE(patternPixel(0, 0, 3), 0); // so that AutoColor shows
    const QString ramp = writeFile("ramp.cmp", cmpBytes(rampColorMap()));
    TColorMap grey;
    grey.fill(TRgb {128, 128, 128});
    const QString greyFile = writeFile("grey.cmp", cmpBytes(grey));

    // Stored: what the commands should use. The core's variables: the opposite of each.
    ApplySettings(TSettings {.Automip = 2,
                             .AutoTransparent = true,
                             .AutoColor = false,
                             .ShowPalette = true,
                             .AutomipAlign = 0,
                             .DefaultPalette = ramp});
    // The ramp settings are stored; then the core's variables get the opposite values. Each
    // command must use the stored ones and leave these variables as it found them, which the
    // checks at the end confirm.
    ASSERT_TRUE(WriteSettings(false));
    const TSettings shared {.Automip = 4,
                            .AutoTransparent = false,
                            .AutoColor = true,
                            .ShowPalette = false,
                            .AutomipAlign = 1,
                            .DefaultPalette = greyFile};
    ApplySettings(shared);
    PaletteFileName = greyFile;
    // The core's current palette is the grey map, so a command that used it instead of the stored
    // ramp would change every remapped index.
    CurrentColorMap = grey;

    // --remap to the ramp keeps every index; to the grey map it would make them all 1.
    ASSERT_EQ(runCommand({"convert", "--remap", path("b.bmp")}).exitCode, 0);
    TTexture back;
    InitTexture(back);
    QString error;
    // Expected from the stored settings: 2 levels, transparent, colour 0 because AutoColor is off,
    // and level 2's pixel (1, 1) taken from level 1's (2, 2) under AutomipAlign 0.
    ASSERT_TRUE(reported(ReadMat(back, path("b.mat")), true, error));
    EXPECT_EQ(back.LevelCount, 2);
    EXPECT_TRUE(back.cel(1).Transparent);
    EXPECT_EQ(back.cel(1).Color, 0);
    EXPECT_EQ(back.cel(1).level(1).pixelIndex(5, 6), patternPixel(5, 6, 3));
    EXPECT_EQ(back.cel(1).level(2).pixelIndex(1, 1), patternPixel(2, 2, 3)); // even pixels

    ASSERT_EQ(runCommand({"render", path("b.mat"), "-o", path("b.png")}).exitCode, 0);
    // With no --palette, render takes the stored DefaultPalette, the ramp, not the core's grey.
    EXPECT_EQ(QImage(path("b.png")).colorTable(), ColorTable(rampColorMap()));

    // The core's messages went to the error stream, and its message function is ours again.
    const CliRun shown = runCommand({"convert", "--show-errors", path("gone.mat")});
    // The core's "File not found!" message must reach the command's error stream, and nothing may
    // reach the fixture's captured messages.
    EXPECT_TRUE(shown.err.contains("gone.mat: File not found! (no such file)\n"));
    EXPECT_TRUE(messages.empty());
    // After the command, showMessage must reach the fixture's capture again, adding exactly one
    // message.
    showMessage("after", "Test", MsgIcon::None);
    EXPECT_EQ(messages.size(), 1u);

    // Every core variable must still hold what it held before the commands ran.
    EXPECT_EQ(Automip, shared.Automip);
    EXPECT_EQ(AutoTransparent, shared.AutoTransparent);
    EXPECT_EQ(AutoColor, shared.AutoColor);
    EXPECT_EQ(ShowPalette, shared.ShowPalette);
    EXPECT_EQ(AutomipAlign, shared.AutomipAlign);
    EXPECT_EQ(DefaultPalette, shared.DefaultPalette);
    EXPECT_EQ(PaletteFileName, greyFile);
    EXPECT_EQ(CurrentColorMap, grey);
}

TEST_F(CliProgram, StreamsExitCodesAndVersion)
{
    const CliRun version = runProgram({"-V"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("celwright-cli 2.00"));
    EXPECT_EQ(runProgram({"--help"}).exitCode, 0);
    // The usage line names the command, not the program's path.
    const CliRun help = runProgram({"render", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Usage: celwright-cli render [options] FILE"));

    // An unknown command is a usage error: exit 2 and a message on standard error.
    const CliRun unknown = runProgram({"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.startsWith("celwright-cli: unknown command"));

    // The core's messages reach standard error in the form of its default message function.
    std::vector<std::int32_t> thirtyOne(31, 1);
    // The same reason as in this process, but reaching standard error through the core's default
    // message function.
    const CliRun tooMany = runProgram({"info", writeFile("c31.mat", colorMat(thirtyOne))});
    EXPECT_EQ(tooMany.exitCode, 1);
    EXPECT_TRUE(tooMany.out.isEmpty());
    EXPECT_EQ(tooMany.errText(),
              path("c31.mat")
                  + ": MATs with more than 30 cels are not supported (this one declares 31).\n");
}

TEST_F(CliProgram, ConvertWithErrorsShownAnswersNoWithoutATerminal)
{
    // Only a child process has an input that is surely no terminal.
    writeFile("b.bmp", patternBmp(4, 4, 0));
    ASSERT_TRUE(QDir().mkpath(path("out")));
    writeFile("out/b.mat", "old");
    const QString palette = writeFile("ramp.cmp", cmpBytes(rampColorMap()));

    // The existing out/b.mat makes convert ask, and with input that is no terminal the answer is
    // no: the file counts as failed, the run exits 1 and the old bytes stay.
    const CliRun declined = runProgram(
        {"convert", "--show-errors", "--dest", path("out"), "--palette", palette, path("b.bmp")});
    EXPECT_EQ(declined.exitCode, 1);
    const QString target = path("out") + QDir::separator() + "b.mat";
    EXPECT_EQ(QString::fromLocal8Bit(declined.out),
              "Reading b.bmp...\n          ...succeeded.\nWriting " + target
                  + "...\n          ...failed.\n");
    EXPECT_EQ(QString::fromLocal8Bit(declined.err),
              path("b.bmp") + ": " + target
                  + " exists and was not replaced (--force replaces it)\n"
                    "0 converted, 1 failed, 0 skipped\n");
    EXPECT_EQ(readFile("out/b.mat"), QByteArray("old"));

    // --force replaces it without asking, errors shown or not.
    const CliRun forced = runProgram({"convert", "--show-errors", "--force", "--dest", path("out"),
                                      "--palette", palette, path("b.bmp")});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.constData();
    EXPECT_TRUE(forced.err.isEmpty());
    EXPECT_TRUE(forced.out.endsWith("...succeeded.\nDone!\n"));
    // A written MAT begins with the four bytes "MAT ".
    EXPECT_EQ(readFile("out/b.mat").left(4), QByteArray("MAT "));
}

TEST_F(CliProgram, HostileFilesEndInARefusalOrAReadNeverASignal)
{
    // Two valid seeds: a 2-cel 16 x 8 texture with 4 levels and a 3-colour MAT. The generator's
    // fixed seed gives the same variants on every run.
    const QByteArray seeds[] = {textureMat({{1, 1}, {2, 0}}, 16, 8, 4), colorMat({1, 2, 3})};
    QRandomGenerator random(2026);
    int index = 0;
    for (const QByteArray &seed : seeds) {
        QList<QByteArray> variants;
        // Every prefix in 13-byte steps, starting with the empty file.
        for (qsizetype cut = 0; cut < seed.size(); cut += 13)
            variants << seed.left(cut);
        for (int i = 0; i < 40; ++i) {
            QByteArray mutated = seed;
            // Corrupt one of the header's or the first block's numbers with an extreme value.
            const int offset = 4 * int(random.bounded(std::min<qsizetype>(seed.size(), 140) / 4));
            const std::uint32_t values[]
                = {0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 31, 5, 3, 0x10000, random.generate()};
            const std::uint32_t v = values[random.bounded(9)];
            // The value is written little-endian, lowest byte first.
            for (int b = 0; b < 4; ++b)
                mutated[offset + b] = char((v >> (8 * b)) & 0xFF);
            variants << mutated;
        }
        for (const QByteArray &variant : variants) {
            const QString file = writeFile(QStringLiteral("hostile%1.mat").arg(index++), variant);
            const CliRun run = runProgram({"info", "--json", file});
            // A signal or a timeout sets crashed; the only accepted exits are 0 (read) and 1
            // (refused).
            ASSERT_FALSE(run.crashed) << qPrintable(file);
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << qPrintable(file);
        }
    }
}
