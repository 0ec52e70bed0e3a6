/*
 * Runs TBatchRun directly on files in the fixture's temporary folder and checks, through a
 * RecordingSink, every line, panel text and gauge value the run reports. inputs() builds a
 * TBatchInputs from bare names, with the fixture's settings, colour map file and destination, and
 * each test adjusts it before calling run. RecordingOutput sits between the run and the disk: it
 * counts the files created and the calls to the final flush, and can fail that flush on demand.
 * Results are checked in the written files, in the TBatchResult counts and in the messages the
 * core fixture catches.
 */
#include "batch/BatchRun.h"
#include "core/Procs.h"
#include "core/FileNames.h"
#include "support/BmpBuilder.h"
#include "support/FakeHost.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <thread>

namespace {

// Keeps every call the run makes on its sink. clearLines empties only the lines, so progress
// values pile up across runs in one test.
class RecordingSink : public TBatchSink
{
public:
    void clearLines() override { lines.clear(); }
    void addLine(const QString &line) override { lines << line; }
    void setPanelText(const QString &text) override { panel = text; }
    void setProgress(int percent) override { progress << percent; }

    QStringList lines;
    QString panel;
    QList<int> progress;
};

// The two result lines written under each read or write step.
const QString ok = QStringLiteral("          ...succeeded.");
const QString failed = QStringLiteral("          ...failed.");

// Output files that record what they make, made as the core's own, and a final flush that
// fails when told to.
class RecordingOutput : public TOutputFiles
{
public:
    // Records only the bare name and defers to CreateOutputFile, so the files still reach the
    // disk.
    std::unique_ptr<TOutputFile> create(const QString &fileName) override
    {
        created << QFileInfo(fileName).fileName();
        return CreateOutputFile(fileName, nullptr);
    }
    // Counts every flush. The reason is filled only when the flush is told to fail.
    bool finish(QString &reason) override
    {
        ++finished;
        if (failFlush)
            reason = QStringLiteral("the disk went away");
        return !failFlush;
    }

    QStringList created;
    int finished = 0;
    bool failFlush = false;
};

} // namespace

class BatchRun : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        palette = writeFile(QStringLiteral("ramp.cmp"), cmpBytes(rampColorMap()));
        // The destination must exist: a missing one ends the run, as
        // AFailureTheCoreDoesNotHandleEndsTheRun shows.
        QDir(path(QString())).mkdir(QStringLiteral("out"));
        dest = path(QStringLiteral("out"));
    }
    // Lists disk files as the batch window does: full path, and the name as the item; the run
    // takes the fixture's settings and colour map.
    TBatchInputs inputs(const QStringList &names)
    {
        TBatchInputs in;
        in.Settings = settings;
        in.PaletteFileName = palette;
        for (const QString &name : names) {
            in.FileNames << path(name);
            in.Items << name;
        }
        in.Destination = dest;
        return in;
    }
    QString out(const QString &name) const { return dest + QDir::separator() + name; }

    QString dest;
    QString palette;
    TSettings settings;
    // One TBatchRun is reused across runs in a test, which shows that each run starts afresh.
    TBatchRun run;
    RecordingSink sink;
};

TEST_F(BatchRun, AMixedListConvertsEachKindAndReportsEveryStep)
{
    writeFile(QStringLiteral("a.mat"), textureMat({{1, 0}}, 16, 16, 2));
    writeFile(QStringLiteral("b.bmp"), patternBmp(8, 8, 1));
    // The script names its own output, made.mat, with two colours.
    writeFile(QStringLiteral("c.cws"), "CLWT\r\nFILENAME: made.mat\r\n\r\nCOLORS: 2\r\n7\r\n9\r\n");
    writeFile(QStringLiteral("d.txt"), "text");

    // d.txt is of no known kind. It gets a Reading line but no result line and counts as skipped.
    const TBatchResult result = run.run(inputs({"a.mat", "b.bmp", "c.cws", "d.txt"}), sink);
    const QStringList expected {
        "Reading a.mat...", ok, "Writing " + out("a.cws") + "...",    ok,
        "Reading b.bmp...", ok, "Writing " + out("b.mat") + "...",    ok,
        "Reading c.cws...", ok, "Writing " + out("made.mat") + "...", ok,
        "Reading d.txt...",
    };
    EXPECT_EQ(sink.lines, expected);
    EXPECT_EQ(sink.panel, QStringLiteral("Done!"));
    // Four files: 0 before the first, one step of 25 after each, then a final 100.
    EXPECT_EQ(sink.progress, (QList<int> {0, 25, 50, 75, 100, 100}));
    EXPECT_TRUE(result.Completed);
    EXPECT_EQ(result.Converted, 3);
    EXPECT_EQ(result.Skipped, 1);
    // A MAT converted to a script also writes a BMP for its cel next to it.
    EXPECT_TRUE(QFileInfo::exists(out("a-0-A.bmp")));
    EXPECT_EQ(readFile(out("made.mat")), colorMat({7, 9}));

    // A second run starts with empty lines and the gauge at 0.
    run.run(inputs({"d.txt"}), sink);
    EXPECT_EQ(sink.lines, QStringList {"Reading d.txt..."});
    // mid(6) skips the first run's six values. One file gives 0, a step of 100, then the final
    // 100.
    EXPECT_EQ(sink.progress.mid(6), (QList<int> {0, 100, 100}));
}

TEST_F(BatchRun, ABmpAfterABiggerMatTakesTheSettings)
{
    writeFile(QStringLiteral("big.mat"), textureMat({{1, 1}, {2, 1}}, 32, 32, 4));
    writeFile(QStringLiteral("small.bmp"), patternBmp(16, 8, 2));
    // The settings decide the BMP's levels and transparency even after a MAT with four levels has
    // been read.
    settings.Automip = 2;
    settings.AutoTransparent = false;
    run.run(inputs({"big.mat", "small.bmp"}), sink);

    TTexture back;
    InitTexture(back);
    QString error;
    ASSERT_TRUE(reported(ReadMat(back, out("small.mat")), true, error));
    EXPECT_EQ(back.CelCount, 1);
    EXPECT_EQ(back.LevelCount, 2);
    EXPECT_FALSE(back.cel(1).Transparent);
    // Level 2 halves the 16 x 8 image to 8 x 4.
    EXPECT_EQ(back.cel(1).level(2).size(), QSize(8, 4));
    // AutomipAlign 1: the bottom-right pixel of each block.
    EXPECT_EQ(back.cel(1).level(2).pixelIndex(3, 2), patternPixel(7, 5, 2));
}

TEST_F(BatchRun, FailuresAreReportedAndTheRunGoesOn)
{
    BmpFields wide;
    // A width of 3, which the reader rejects as no power of 2.
    wide.width = 3;
    wide.palette = QList<QRgb>(256, 0);
    wide.pixels = QByteArray(12, '\0');
    writeFile(QStringLiteral("wide.bmp"), bmpBytes(wide));
    writeFile(QStringLiteral("bad.cws"), "nonsense\r\n");
    writeFile(QStringLiteral("ok.mat"), colorMat({3}));

    TBatchInputs in = inputs({"missing.mat", "wide.bmp", "bad.cws", "ok.mat"});
    // The third name now points at a file that does not exist, while its item still reads bad.cws;
    // a missing script gives a bare "Failed.".
    in.FileNames[2] = path(QStringLiteral("nowhere.cws"));
    TBatchResult result = run.run(in, sink);
    EXPECT_EQ(
        sink.lines.mid(0, 6),
        (QStringList {"Reading missing.mat...", "Failed: Cannot open file", "Reading wide.bmp...",
                      "Failed: Width must be a power of 2: it is 3 x 4 pixels; the nearest valid "
                      "size is 4 x 4",
                      "Reading bad.cws...", "Failed."}));
    // Only ok.mat, the last file, succeeds.
    EXPECT_EQ(sink.lines.last(), ok);
    EXPECT_EQ(result.Failed, 3);
    EXPECT_EQ(result.Converted, 1);
    EXPECT_TRUE(messages.empty());

    // With errors shown the readers show their boxes, and "Failed: " stands alone.
    in.Quiet = false;
    run.run(in, sink);
    EXPECT_EQ(sink.lines[1], QStringLiteral("Failed: "));
    EXPECT_EQ(sink.lines[3], QStringLiteral("Failed: "));
    ASSERT_GE(messages.size(), 2u);
    // The readers' boxes reach the installed message function in file order.
    EXPECT_EQ(messages[0].text, QStringLiteral("File not found!"));
    EXPECT_EQ(messages[1].text,
              QStringLiteral("The BMP width must be a power of 2\nit is 3 x 4 pixels; the nearest "
                             "valid size is 4 x 4"));
}

TEST_F(BatchRun, OverwritingFollowsTheErrorOption)
{
    writeFile(QStringLiteral("b.bmp"), patternBmp(4, 4, 0));
    writeFile(QStringLiteral("out/b.mat"), "old");

    TBatchInputs in = inputs({"b.bmp"});
    in.Quiet = false;
    // Answering No to the overwrite question fails the write and keeps the old file.
    answer = MsgAnswer::No;
    run.run(in, sink);
    EXPECT_EQ(sink.lines.last(), failed);
    EXPECT_EQ(readFile(out("b.mat")), QByteArray("old"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Overwrite b.mat ?"));

    // A quiet run overwrites without asking, so the message count stays at one.
    in.Quiet = true;
    run.run(in, sink);
    EXPECT_EQ(sink.lines.last(), ok);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_NE(readFile(out("b.mat")), QByteArray("old"));
}

TEST_F(BatchRun, RunsAtOnceKeepTheirOwnFilesAndMessages)
{
    // Two runs on two threads, each with its own output files and message sink: every question
    // and every reader's box reaches the run that caused it, and each answer decides only its
    // own run's file.
    struct Side
    {
        QString folder;
        MsgAnswer answer;
        TBatchRun run;
        RecordingSink sink;
        RecordingOutput files;
        QStringList said;
        TBatchResult result;
    };
    // Each side writes to its own folder and answers the overwrite question its own way.
    Side sides[2] {{QStringLiteral("yes"), MsgAnswer::Yes}, {QStringLiteral("no"), MsgAnswer::No}};
    writeFile(QStringLiteral("b.bmp"), patternBmp(4, 4, 0));
    std::vector<std::jthread> threads;
    for (Side &side : sides) {
        QDir(path(QString())).mkdir(side.folder);
        writeFile(side.folder + QStringLiteral("/b.mat"), "old");
        // dest is changed before inputs(), so each side's inputs carry its own folder.
        dest = path(side.folder);
        TBatchInputs in = inputs({"b.bmp", "gone.mat"});
        in.Quiet = false;
        in.Output = &side.files;
        // The run's own message function gives the overwrite question the side's answer and every
        // other box Ok.
        side.run.Context.Messages
            = [&side](const QString &text, const QString &, MsgIcon, MsgButtons buttons) {
                  side.said << text;
                  return buttons == MsgButtons::YesNo ? side.answer : MsgAnswer::Ok;
              };
        // `in` is copied into the thread. `side` lives in the array, which outlives the threads.
        threads.emplace_back([&side, in] { side.result = side.run.run(in, side.sink); });
    }
    // Clearing the vector joins both std::jthread objects, so both runs have ended before the
    // checks.
    threads.clear();

    for (const Side &side : sides) {
        SCOPED_TRACE(side.folder.toStdString());
        EXPECT_EQ(side.said, (QStringList {"Overwrite b.mat ?", "File not found!"}));
        EXPECT_EQ(side.files.created,
                  side.answer == MsgAnswer::Yes ? QStringList {"b.mat"} : QStringList {});
        EXPECT_EQ(side.files.finished, 1);
        EXPECT_EQ(side.result.Converted, side.answer == MsgAnswer::Yes ? 1 : 0);
    }
    EXPECT_EQ(readFile(QStringLiteral("yes/b.mat")).left(4), QByteArray("MAT "));
    EXPECT_EQ(readFile(QStringLiteral("no/b.mat")), QByteArray("old"));
    // The installed message function heard nothing of either run.
    EXPECT_TRUE(messages.empty());
}

TEST_F(BatchRun, AScriptNamingADirectoryWritesThere)
{
    QDir(path(QString())).mkdir(QStringLiteral("elsewhere"));
    const QString target = path(QStringLiteral("elsewhere/x.mat"));
    // A FILENAME given as a full path sends the script's output there instead of to the
    // destination.
    writeFile(QStringLiteral("s.cws"),
              "CLWT\r\nFILENAME: " + target.toLocal8Bit() + "\r\n\r\nCOLORS: 1\r\n5\r\n");
    run.run(inputs({"s.cws"}), sink);
    EXPECT_EQ(sink.lines[2], "Writing " + target + "...");
    EXPECT_EQ(readFile(target), colorMat({5}));
}

TEST_F(BatchRun, AFailureTheCoreDoesNotHandleEndsTheRun)
{
    writeFile(QStringLiteral("a.bmp"), patternBmp(4, 4, 0));
    writeFile(QStringLiteral("b.bmp"), patternBmp(4, 4, 1));
    TBatchInputs in = inputs({"a.bmp", "b.bmp"});
    // A destination that does not exist makes the first write fail in a way that ends the whole
    // run.
    in.Destination = path(QStringLiteral("no/such/dir"));
    const TBatchResult result = run.run(in, sink);
    EXPECT_FALSE(result.Completed);
    EXPECT_TRUE(result.Failure.contains(QStringLiteral("a.mat")));
    // Three lines: Reading, succeeded, Writing; no result line follows.
    EXPECT_EQ(sink.lines.size(), 3); // Reading, succeeded, Writing: then the run ended
    EXPECT_EQ(sink.panel, QStringLiteral("a.bmp"));
    // The gauge never moved past its starting 0.
    EXPECT_EQ(sink.progress, QList<int> {0});

    // A script that cannot be created is a failed write, not the end of the run.
    writeFile(QStringLiteral("c.mat"), colorMat({1}));
    in = inputs({"c.mat", "a.bmp"});
    in.Destination = path(QStringLiteral("no/such/dir"));
    // The MAT's script fails to be created and counts as a failed write. The BMP after it then
    // ends the run.
    EXPECT_FALSE(run.run(in, sink).Completed);
    EXPECT_EQ(sink.lines.mid(0, 5),
              (QStringList {"Reading c.mat...", ok,
                            "Writing " + in.Destination + QDir::separator() + "c.cws...", failed,
                            "Reading a.bmp..."}));
}

TEST_F(BatchRun, ARunWithoutADestinationIsRefusedBeforeItsFirstFile)
{
    writeFile(QStringLiteral("a.bmp"), patternBmp(4, 4, 0));
    // An empty destination and one of blanks only are both refused.
    for (const QString &blank : {QString(), QStringLiteral(" \t")}) {
        TBatchInputs in = inputs({"a.bmp"});
        in.Destination = blank;
        RecordingOutput output;
        in.Output = &output;
        const TBatchResult result = run.run(in, sink);
        EXPECT_FALSE(result.Completed);
        EXPECT_EQ(result.Failure, BatchNoDestinationText());
        // Refused before any line is written or any file is created.
        EXPECT_TRUE(sink.lines.isEmpty());
        EXPECT_TRUE(output.created.isEmpty());
    }
}

TEST_F(BatchRun, HostItemsConvertOnlyMatsAndLeaveTheGauge)
{
    FakeHost host;
    host.files[QStringLiteral("wall.MAT")] = textureMat({{4, 0}}, 8, 8, 1);
    host.files[QStringLiteral("mat\\brick4.mat")] = textureMat({{5, 0}}, 8, 8, 1);
    PluginMode = true;
    // Names starting with '>' are read from the host. Only MATs convert, so sky.bmp gets a Reading
    // line and nothing else.
    HostObject = host.host();
    TBatchInputs in = inputs({});
    in.FileNames = in.Items = QStringList {">wall.MAT", ">sky.bmp", ">mat\\brick4.mat"};
    run.run(in, sink);
    // A file from a folder of the host goes into the destination by its bare name.
    EXPECT_EQ(sink.lines,
              (QStringList {"Reading wall.MAT...", ok, "Writing " + out("wall.cws") + "...", ok,
                            "Reading sky.bmp...", "Reading mat\\brick4.mat...", ok,
                            "Writing " + out("brick4.cws") + "...", ok}));
    // Host items leave the gauge at its 0 and the final 100.
    EXPECT_EQ(sink.progress, (QList<int> {0, 100}));
    EXPECT_TRUE(QFileInfo::exists(out("wall-0.bmp")));
    EXPECT_TRUE(QFileInfo::exists(out("brick4-0.bmp")));
}

TEST(BatchHelpers, GaugeStep)
{
    // Pairs of file count and expected step. 150 files still get a step of 1; 200 files and no
    // files get 0.
    const std::pair<int, int> steps[]
        = {{1, 100}, {3, 33}, {8, 12}, {40, 2}, {150, 1}, {200, 0}, {0, 0}};
    for (auto [count, step] : steps)
        EXPECT_EQ(BatchGaugeStep(count), step) << count;
}

TEST_F(BatchRun, TheGaugeStaysWithinAHundred)
{
    QStringList names;
    for (int i = 0; i < 150; ++i)
        names << QStringLiteral("f%1.txt").arg(i);
    run.run(inputs(names), sink);
    // With a step of 1 for 150 files, the value reaches 100 at index 100 and stays there instead
    // of rising past it.
    EXPECT_EQ(sink.progress[100], 100);
    EXPECT_EQ(sink.progress[101], 100);
    EXPECT_EQ(sink.progress[99], 99);
}

TEST_F(BatchRun, ABmpBecomesTheMatAnIndependentWriterMakes)
{
    // 8 x 4 with its own palette, three levels, each alignment.
    writeFile(QStringLiteral("w.bmp"), patternBmp(8, 4, 5));
    // Three levels, transparency on; the loop tries both sampling alignments.
    settings.Automip = 3;
    settings.AutoTransparent = true;
    for (std::uint8_t align : {0, 1}) {
        SCOPED_TRACE(align);
        settings.AutomipAlign = align;
        run.run(inputs({"w.bmp"}), sink);

        MatBytes expected;
        expected.header(2, 1).textureRecord(patternPixel(0, 0, 5), 0).textureHeader(8, 4, 1, 3);
        // Level k takes pixel (x, y) of level 1 at (2^k x + a(2^k - 1), ...), clamped to the side.
        for (int k = 0; k < 3; ++k) {
            // For k = 1 and align 1, scale is 2, so output (1, 1) samples source (3, 3). With
            // align 0 it samples (2, 2).
            const int w = std::max(1, 8 >> k), h = std::max(1, 4 >> k), scale = 1 << k;
            QByteArray level;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The min keeps the sample inside the 8 x 4 source; for k = 2 and align 1, x =
                    // 1 gives 4 + 3 = 7.
                    const int sx = std::min(scale * x + align * (scale - 1), 7);
                    const int sy = std::min(scale * y + align * (scale - 1), 3);
                    level.append(char(patternPixel(sx, sy, 5)));
                }
            expected.raw(level);
        }
        EXPECT_EQ(readFile(out("w.mat")), expected.bytes);
    }
}

TEST_F(BatchRun, RemapGoesToTheNearestColourMapEntryAndKeepsIndexZero)
{
    // The colour map holds the ramp with entry 7's colour also at 3: a source colour equal to
    // both goes to its own index if that is one of them, else to the lower.
    TColorMap map = rampColorMap();
    map[3] = map[7];
    palette = writeFile(QStringLiteral("dup.cmp"), cmpBytes(map));
    BmpFields bmp;
    bmp.width = 4;
    bmp.height = 1;
    const TRgb seven = map[7];
    const TRgb far = map[200];
    bmp.palette = QList<QRgb>(256, qRgb(far.Red, far.Green, far.Blue));
    bmp.palette[0]
        = qRgb(seven.Red, seven.Green, seven.Blue); // index 0 stays 0 whatever its colour
    bmp.palette[7] = qRgb(seven.Red, seven.Green, seven.Blue);
    bmp.palette[9] = qRgb(seven.Red, seven.Green, seven.Blue);
    // Pixels use index 0, 7, 9, and 5; index 5 keeps the far colour set for every entry.
    bmp.pixels = QByteArray("\x00\x07\x09\x05", 4);
    writeFile(QStringLiteral("r.bmp"), bmpBytes(bmp));
    TBatchInputs in = inputs({"r.bmp"});
    in.Remap = true;
    // One level, so the file's last four bytes are the whole 4 x 1 image.
    in.Settings.Automip = 1;
    run.run(in, sink);
    // Index 0 stays 0. 7 keeps its own index. 9, whose colour matches entries 3 and 7, takes the
    // lower, 3. 5 has the far colour and maps to entry 200, 0xC8.
    EXPECT_EQ(readFile(out("r.mat")).right(4), QByteArray("\x00\x07\x03\xC8", 4));
}

TEST_F(BatchRun, TheRunTakesItsSettingsAndColourMapFromItsInputsAlone)
{
    writeFile(QStringLiteral("w.bmp"), patternBmp(8, 4, 5));
    writeFile(QStringLiteral("a.mat"), textureMat({{1, 0}}, 8, 8, 1));
    ASSERT_NE(patternPixel(0, 0, 5), 0); // so that AutoColor shows
    settings = TSettings {.Automip = 3,
                          .AutoTransparent = true,
                          .AutoColor = false,
                          .ShowPalette = true,
                          .AutomipAlign = 0,
                          .DefaultPalette = QString()};

    // The core's variables hold the opposite of every input, and another colour map.
    TColorMap grey;
    grey.fill(TRgb {128, 128, 128});
    const QString greyFile = writeFile(QStringLiteral("grey.cmp"), cmpBytes(grey));
    const TSettings shared {.Automip = 1,
                            .AutoTransparent = false,
                            .AutoColor = true,
                            .ShowPalette = false,
                            .AutomipAlign = 1,
                            .DefaultPalette = QString()};
    // The core's variables are set against the inputs in every field, so any reliance on them
    // shows in the output.
    ApplySettings(shared);
    PaletteFileName = greyFile;
    CurrentColorMap = grey;

    run.run(inputs({"w.bmp", "a.mat"}), sink);
    ASSERT_EQ(sink.panel, QStringLiteral("Done!"));

    TTexture back;
    InitTexture(back);
    QString error;
    ASSERT_TRUE(reported(ReadMat(back, out("w.mat")), true, error));
    EXPECT_EQ(back.LevelCount, 3);
    EXPECT_TRUE(back.cel(1).Transparent);
    EXPECT_EQ(back.cel(1).Color, 0);
    // Align 0 samples even pixels: level 2's (1, 1) comes from source (2, 2).
    EXPECT_EQ(back.cel(1).level(2).pixelIndex(1, 1), patternPixel(2, 2, 5)); // even pixels
    // The script's BMP carries the inputs' colour map.
    EXPECT_EQ(QImage(out("a-0.bmp")).colorTable(), ColorTable(rampColorMap()));

    // The run changed none of them.
    EXPECT_EQ(Automip, shared.Automip);
    EXPECT_EQ(AutoTransparent, shared.AutoTransparent);
    EXPECT_EQ(AutoColor, shared.AutoColor);
    EXPECT_EQ(ShowPalette, shared.ShowPalette);
    EXPECT_EQ(AutomipAlign, shared.AutomipAlign);
    EXPECT_EQ(PaletteFileName, greyFile);
    EXPECT_EQ(CurrentColorMap, grey);

    // The batch window starts from the variables in one call.
    const TBatchInputs inUse = BatchInputsInUse();
    EXPECT_EQ(inUse.Settings.Automip, shared.Automip);
    EXPECT_EQ(inUse.Settings.AutoTransparent, shared.AutoTransparent);
    EXPECT_EQ(inUse.Settings.AutoColor, shared.AutoColor);
    EXPECT_EQ(inUse.Settings.ShowPalette, shared.ShowPalette);
    EXPECT_EQ(inUse.Settings.AutomipAlign, shared.AutomipAlign);
    EXPECT_EQ(inUse.PaletteFileName, greyFile);
}

TEST_F(BatchRun, ItsFilesGoThroughItsOutputWhichIsFlushedOnceAtTheEnd)
{
    writeFile(QStringLiteral("a.mat"), textureMat({{1, 0}}, 2, 2, 1));
    writeFile(QStringLiteral("b.bmp"), patternBmp(4, 4, 1));
    RecordingOutput output;
    TBatchInputs in = inputs({"a.mat", "b.bmp"});
    in.Output = &output;
    TBatchResult result = run.run(in, sink);
    EXPECT_TRUE(result.Completed);
    // Created in order: the MAT's script, its cel's BMP, then the BMP's MAT.
    EXPECT_EQ(output.created, (QStringList {"a.cws", "a-0.bmp", "b.mat"}));
    EXPECT_EQ(output.finished, 1);
    EXPECT_TRUE(QFileInfo::exists(out("b.mat")));

    // A failed flush: every file was written, but the run does not claim to be done.
    output.failFlush = true;
    result = run.run(in, sink);
    EXPECT_FALSE(result.Completed);
    EXPECT_EQ(result.Failure, BatchFlushFailureText(QStringLiteral("the disk went away")));
    // Eight lines: every read and write step succeeded before the flush failed.
    EXPECT_EQ(sink.lines.size(), 8);
    EXPECT_NE(sink.panel, QStringLiteral("Done!"));

    // A run that a failure ends still flushes what it wrote before.
    output.failFlush = false;
    output.finished = 0;
    in.Destination = path(QStringLiteral("no/such/dir"));
    // The run ends at its first write and still flushes once.
    EXPECT_FALSE(run.run(in, sink).Completed);
    EXPECT_EQ(output.finished, 1);
}

#if !defined(Q_OS_WIN)
// Names of bytes that are no UTF-8 (Latin-1) are read, written and looked at with those bytes.
TEST_F(BatchRun, NamesThatAreNoUtf8KeepTheirBytes)
{
    // Names built from native bytes that are no UTF-8.
    const QString bmp = FileNameFromNative("caf\xe9.bmp");
    const QString mat = FileNameFromNative("w\xe4ll.mat");
    writeFile(bmp, patternBmp(4, 4, 2));
    writeFile(mat, textureMat({{}}, 8, 8, 1));

    TBatchInputs in = inputs({bmp, mat});
    EXPECT_TRUE(run.run(in, sink).Completed);
    // Four ok lines: one read and one write for each of the two files.
    EXPECT_EQ(sink.lines.count(ok), 4) << sink.lines.join(QLatin1Char('\n')).toStdString();
    for (const char *made : {"caf\xe9.mat", "w\xe4ll.cws"})
        EXPECT_FALSE(readFile(out(FileNameFromNative(made))).isEmpty()) << made;
    // The script's image too, named after the MAT's bytes.
    const QStringList made = folderEntries(dest);
    // Three files: the MAT made from the BMP, and the script with its image.
    EXPECT_EQ(made.size(), 3);
    EXPECT_EQ(made.filter(FileNameFromNative("w\xe4ll")).size(), 2);

    // Each target is found where it is: a run that keeps existing files writes none.
    in.NoClobber = true;
    // With NoClobber, both existing targets are reported as Skipped and nothing is converted.
    const TBatchResult kept = run.run(in, sink);
    EXPECT_EQ(kept.Converted, 0);
    EXPECT_EQ(sink.lines.filter(QStringLiteral("Skipped: ")).size(), 2);
}
#endif
