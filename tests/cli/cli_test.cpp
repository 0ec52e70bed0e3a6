#include "cli/Commands.h"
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
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>

namespace {

struct CliRun
{
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

// The commands in this process, their two streams captured.
CliRun runCommand(const QStringList &arguments)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    CliRun run;
    run.exitCode
        = runCli(QStringList {QStringLiteral("celwright-cli")} + arguments, outStream, errStream);
    run.out = out.toUtf8();
    run.err = err.toUtf8();
    return run;
}

// The real program, for what only a process shows: exit codes, streams, signals.
CliRun runProgram(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(CELWRIGHT_CLI), arguments);
    CliRun run;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        run.crashed = true;
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run
            = runCommand({"info", "--json", writeFile(QString::fromLatin1(c.name), c.bytes)});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_EQ(run.out.count('\n'), 1);
        const QJsonDocument document = QJsonDocument::fromJson(run.out);
        EXPECT_EQ(document.object(), c.expected) << run.out.constData();
    }

    const CliRun summary = runCommand({"info", path("texture.mat")});
    EXPECT_EQ(summary.exitCode, 0);
    EXPECT_TRUE(summary.out.contains("texture MAT, 3 cel(s), 3 mipmap level(s)"));
}

TEST_F(Cli, RefusalsAndUsageErrors)
{
    std::vector<std::int32_t> thirtyOne(31, 1);
    const CliRun tooMany
        = runCommand({"info", "--json", writeFile("c31.mat", colorMat(thirtyOne))});
    EXPECT_EQ(tooMany.exitCode, 1);
    EXPECT_TRUE(tooMany.out.isEmpty());
    EXPECT_TRUE(tooMany.err.contains("Warning: MATs with more than 30 cels are not supported."));

    const CliRun missing = runCommand({"info", path("missing.mat")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("Cannot open file"));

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
    EXPECT_TRUE(help.out.contains("Shows what a MAT file holds."));
}

TEST_F(Cli, RenderWritesTheLevelsIndicesWithTheColourMap)
{
    const TColorMap ramp = rampColorMap();
    const QString palette = writeFile("ramp.cmp", cmpBytes(ramp));
    const QString mat = writeFile("wall.mat", textureMat({{1, 0}, {2, 0}}, 32, 16, 3));
    QList<QRgb> rampTable;
    for (const TRgb &e : ramp)
        rampTable << qRgb(e.Red, e.Green, e.Blue);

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
    EXPECT_EQ(swatch.pixelIndex(40, 40), 17);
    EXPECT_EQ(swatch.color(17), rampTable[17]);
    ASSERT_EQ(runCommand({"render", colours, "--own-palette", "-o", path("own.bmp")}).exitCode, 0);
    EXPECT_EQ(QImage(path("own.bmp")).color(5), qRgb(0, 0, 0));

    // Without --palette: the default palette beside the program.
    ASSERT_EQ(runCommand({"render", mat, "-o", path("d.bmp")}).exitCode, 0);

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
    writeFile("a.mat", textureMat({{1, 0}}, 8, 8, 1));
    writeFile("b.bmp", patternBmp(16, 16, 4));
    const QString dest = path("out");
    ASSERT_TRUE(QDir().mkpath(dest));
    const QString palette = writeFile("ramp.cmp", cmpBytes(rampColorMap()));

    const CliRun run
        = runCommand({"convert", "--dest", dest, "--palette", palette, "--automip", "3",
                      "--transparent", "--align", "even", path("a.mat"), path("b.bmp")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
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
    EXPECT_EQ(QImage(path("l2.bmp")).pixelIndex(3, 5), patternPixel(6, 10, 4));

    // The tool reads the user's settings but never stores them.
    EXPECT_FALSE(QFileInfo::exists(path("config/Lanternfield/Celwright.conf")));
}

TEST_F(Cli, ConvertExitCodes)
{
    writeFile("b.bmp", patternBmp(4, 4, 0));
    const QString palette = writeFile("ramp.cmp", cmpBytes(rampColorMap()));

    // A destination that does not exist ends the run: no "Done!".
    const CliRun ended
        = runCommand({"convert", "--dest", path("none/x"), "--palette", palette, path("b.bmp")});
    EXPECT_EQ(ended.exitCode, 1);
    EXPECT_FALSE(ended.out.contains("Done!"));
    EXPECT_FALSE(ended.err.isEmpty());

    const CliRun missing = runCommand({"convert", "--palette", palette, path("gone.mat")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.out.contains("Failed: Cannot open file\nDone!\n"));

    for (const QStringList &arguments :
         {QStringList {"convert"}, QStringList {"convert", "--automip", "5", path("b.bmp")},
          QStringList {"convert", "--align", "diagonal", path("b.bmp")},
          QStringList {"convert", "--transparent", "--no-transparent", path("b.bmp")}}) {
        SCOPED_TRACE(qPrintable(arguments.join(' ')));
        EXPECT_EQ(runCommand(arguments).exitCode, 2);
    }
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
    ASSERT_TRUE(WriteSettings(false));
    const TSettings shared {.Automip = 4,
                            .AutoTransparent = false,
                            .AutoColor = true,
                            .ShowPalette = false,
                            .AutomipAlign = 1,
                            .DefaultPalette = greyFile};
    ApplySettings(shared);
    PaletteFileName = greyFile;
    CurrentColorMap = grey;

    // --remap to the ramp keeps every index; to the grey map it would make them all 1.
    ASSERT_EQ(runCommand({"convert", "--remap", path("b.bmp")}).exitCode, 0);
    TTexture back;
    InitTexture(back);
    QString error;
    ASSERT_TRUE(ReadMat(back, path("b.mat"), true, error));
    EXPECT_EQ(back.LevelCount, 2);
    EXPECT_TRUE(back.cel(1).Transparent);
    EXPECT_EQ(back.cel(1).Color, 0);
    EXPECT_EQ(back.cel(1).level(1).pixelIndex(5, 6), patternPixel(5, 6, 3));
    EXPECT_EQ(back.cel(1).level(2).pixelIndex(1, 1), patternPixel(2, 2, 3)); // even pixels

    ASSERT_EQ(runCommand({"render", path("b.mat"), "-o", path("b.png")}).exitCode, 0);
    EXPECT_EQ(QImage(path("b.png")).colorTable(), ColorTable(rampColorMap()));

    // The core's messages went to the error stream, and its message function is ours again.
    const CliRun shown = runCommand({"convert", "--show-errors", path("gone.mat")});
    EXPECT_TRUE(shown.err.contains("Warning: File not found!"));
    EXPECT_TRUE(messages.empty());
    showMessage("after", "Test", MsgIcon::None);
    EXPECT_EQ(messages.size(), 1u);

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
    const CliRun version = runProgram({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("celwright-cli 2.00"));
    EXPECT_EQ(runProgram({"--help"}).exitCode, 0);
    EXPECT_EQ(runProgram({"render", "--help"}).exitCode, 0);

    const CliRun unknown = runProgram({"frobnicate"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.startsWith("celwright-cli: unknown command"));

    // The core's messages reach standard error in the form of its default message function.
    std::vector<std::int32_t> thirtyOne(31, 1);
    const CliRun tooMany = runProgram({"info", writeFile("c31.mat", colorMat(thirtyOne))});
    EXPECT_EQ(tooMany.exitCode, 1);
    EXPECT_TRUE(tooMany.out.isEmpty());
    EXPECT_EQ(tooMany.err, QByteArray("Warning: MATs with more than 30 cels are not supported.\n"));
}

TEST_F(CliProgram, ConvertWithErrorsShownAnswersNoWithoutATerminal)
{
    // Only a child process has an input that is surely no terminal.
    writeFile("b.bmp", patternBmp(4, 4, 0));
    ASSERT_TRUE(QDir().mkpath(path("out")));
    writeFile("out/b.mat", "old");
    const QString palette = writeFile("ramp.cmp", cmpBytes(rampColorMap()));

    const CliRun declined = runProgram(
        {"convert", "--show-errors", "--dest", path("out"), "--palette", palette, path("b.bmp")});
    EXPECT_EQ(declined.exitCode, 1);
    EXPECT_EQ(QString::fromLocal8Bit(declined.out),
              "Reading b.bmp...\n          ...succeeded.\nWriting " + path("out")
                  + QDir::separator() + "b.mat...\n          ...failed.\nDone!\n");
    EXPECT_EQ(readFile("out/b.mat"), QByteArray("old"));
}

TEST_F(CliProgram, HostileFilesEndInARefusalOrAReadNeverASignal)
{
    const QByteArray seeds[] = {textureMat({{1, 1}, {2, 0}}, 16, 8, 4), colorMat({1, 2, 3})};
    QRandomGenerator random(2026);
    int index = 0;
    for (const QByteArray &seed : seeds) {
        QList<QByteArray> variants;
        for (qsizetype cut = 0; cut < seed.size(); cut += 13)
            variants << seed.left(cut);
        for (int i = 0; i < 40; ++i) {
            QByteArray mutated = seed;
            // Corrupt one of the header's or the first block's numbers with an extreme value.
            const int offset = 4 * int(random.bounded(std::min<qsizetype>(seed.size(), 140) / 4));
            const std::uint32_t values[]
                = {0, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 31, 5, 3, 0x10000, random.generate()};
            const std::uint32_t v = values[random.bounded(9)];
            for (int b = 0; b < 4; ++b)
                mutated[offset + b] = char((v >> (8 * b)) & 0xFF);
            variants << mutated;
        }
        for (const QByteArray &variant : variants) {
            const QString file = writeFile(QStringLiteral("hostile%1.mat").arg(index++), variant);
            const CliRun run = runProgram({"info", "--json", file});
            ASSERT_FALSE(run.crashed) << qPrintable(file);
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << qPrintable(file);
        }
    }
}
