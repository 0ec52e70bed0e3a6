// celwright-cli convert: streams, exit codes and the summary; the destination; existing targets;
// JSON lines; parallel conversion; one file's failure; where a script's MAT goes.

#include "CliRun.h"
#include "core/Procs.h"
#include "support/BmpBuilder.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QtEndian>

#include <grp.h>
#include <unistd.h>

namespace {

// The indented line that convert prints after each successful read or write.
const QString ok = QStringLiteral("          ...succeeded.");

// A BMP the header check refuses for its width.
QByteArray threeWideBmp()
{
    // Width 3 with a 256-entry palette; the refusal describes it as 3 x 4 pixels and offers 4 x 4.
    BmpFields wide;
    wide.width = 3;
    wide.palette = QList<QRgb>(256, 0);
    wide.pixels = QByteArray(12, '\0');
    return bmpBytes(wide);
}

// Parses convert's --json output as one object per non-empty line. A line that does not parse
// fails the test but is still appended, as an empty object, so indexes stay aligned with the
// lines.
QList<QJsonObject> jsonLines(const QByteArray &out)
{
    QList<QJsonObject> objects;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.constData();
        objects << document.object();
    }
    return objects;
}

// Every file below a folder, by its path inside it, with its bytes.
QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        files.insert(QDir(folder).relativeFilePath(name), file.readAll());
    }
    return files;
}

// The program run by a user whom a file's permission bits bind: in this process when the tests
// are not root; as the user nobody when they are, since root may write any file (and does, with
// render and convert alike).
// Whether a user who is neither owner nor group can reach `fileName` through its folders.
bool reachableByOthers(const QString &fileName)
{
    for (QDir folder = QFileInfo(fileName).absoluteDir();; ) {
        if (!(QFileInfo(folder.path()).permissions() & QFile::ExeOther))
            return false;
        if (!folder.cdUp())
            return true;
    }
}

CliRun runBoundByPermissions(const QStringList &arguments)
{
    // A user other than root is already bound by the permission bits, so the in-process run is
    // enough.
    if (::geteuid() != 0)
        return runCommand(arguments);
    QProcess process;
    // Runs in the child before the program starts: supplementary groups are dropped first, then
    // the group, and the user last, since once the user is no longer root the other two calls
    // would fail. Any failure ends the child with 99, which the tests' expected exit 1 then
    // rejects.
    process.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(99);
    });
    process.start(QStringLiteral(CELWRIGHT_CLI), arguments);
    CliRun run;
    // A timeout and an abnormal exit both count as crashed.
    run.crashed = !process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

// Each test gets the ramp colour map as its palette and out as its destination; a test may
// reassign dest before calling out().
class CliConvert : public CoreTest
{
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        palette = writeFile("ramp.cmp", cmpBytes(rampColorMap()));
        dest = path("out");
    }
    CliRun convert(const QStringList &arguments)
    {
        // Every run passes --palette, so no conversion depends on the default palette.
        return runCommand(QStringList {"convert", "--palette", palette} + arguments);
    }
    // A target's path inside the destination, joined with the native separator as convert prints
    // it.
    QString out(const QString &name) const { return dest + QDir::separator() + name; }

    QString palette;
    QString dest;
};

TEST_F(CliConvert, AMixedListReportsEachFileOnItsStreamAndSumsUp)
{
    writeFile("good.bmp", patternBmp(8, 8, 1));
    writeFile("bad.bmp", threeWideBmp());
    writeFile("notes.txt", "text");
    const QStringList files {path("good.bmp"), path("bad.bmp"), path("notes.txt"),
                             path("missing.mat")};

    // Standard output shows the short reason after "Failed:" for a refused file, and only the read
    // line for notes.txt. The run exits 1 because at least one file failed.
    const CliRun run = convert(QStringList {"-j", "1", "--dest", dest} + files);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.outText(),
              "Reading good.bmp...\n" + ok + "\nWriting " + out("good.mat") + "...\n" + ok
                  + "\nReading bad.bmp...\nFailed: Width must be a power of 2: it is 3 x 4 "
                    "pixels; the nearest valid size is 4 x 4\n"
                    "Reading notes.txt...\n"
                    "Reading missing.mat...\nFailed: Cannot open file\n");
    // The error stream adds the remedy (--resize) that the status line leaves out. An unknown
    // extension counts as skipped, not failed, which gives 1 converted, 2 failed, 1 skipped.
    const QString reasons = files[1]
        + ": Width must be a power of 2: it is 3 x 4 pixels; the nearest valid size is 4 x 4; "
          "--resize scales it to that\n"
        + files[2] + ": skipped: not a MAT, BMP, PNG or build script (.mat, .bmp, .png, .cws)\n"
        + files[3] + ": Cannot open file (no such file)\n" + "1 converted, 2 failed, 1 skipped\n";
    EXPECT_EQ(run.errText(), reasons);
    EXPECT_TRUE(QFileInfo::exists(out("good.mat")));

    // Quiet: no status lines; the reasons and the summary stay.
    const CliRun quiet = convert(QStringList {"-q", "--dest", dest} + files);
    EXPECT_EQ(quiet.exitCode, 1);
    EXPECT_TRUE(quiet.out.isEmpty());
    EXPECT_EQ(quiet.errText(), reasons);

    // All converted: "Done!", nothing on the error stream.
    const CliRun good = convert({"--dest", dest, files[0]});
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_TRUE(good.outText().endsWith(ok + "\nDone!\n"));
    EXPECT_TRUE(good.err.isEmpty());
}

TEST_F(CliConvert, TheDestinationIsMadeAndExistingTargetsFollowTheOptions)
{
    writeFile("b.bmp", patternBmp(4, 4, 0));
    writeFile("a.mat", textureMat({{1, 0}}, 8, 8, 2));
    // Neither new nor deeper exists, so convert must create the whole chain of folders.
    dest = path("new/deeper/out");
    const CliRun made = convert({"--dest", dest, path("b.bmp")});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    const QByteArray converted = readFile(out("b.mat"));
    EXPECT_TRUE(converted.startsWith("MAT "));

    // --no-clobber keeps what exists and counts the file as skipped, not failed.
    writeFile("new/deeper/out/b.mat", "old");
    // --no-clobber exits 0 and reports the skip on both streams, with the summary on standard
    // error.
    const CliRun kept = convert({"--no-clobber", "--dest", dest, path("b.bmp")});
    EXPECT_EQ(kept.exitCode, 0);
    EXPECT_EQ(kept.outText(),
              "Reading b.bmp...\n" + ok + "\nSkipped: " + out("b.mat") + " exists.\nDone!\n");
    EXPECT_EQ(kept.errText(),
              path("b.bmp") + ": skipped: " + out("b.mat")
                  + " exists (--no-clobber)\n0 converted, 0 failed, 1 skipped\n");
    EXPECT_EQ(readFile(out("b.mat")), QByteArray("old"));
    // For a MAT, one BMP of its script is enough to keep the whole set.
    writeFile("new/deeper/out/a-0-B.bmp", "old");
    EXPECT_EQ(convert({"--no-clobber", "--dest", dest, path("a.mat")}).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(out("a.cws")));
    EXPECT_FALSE(QFileInfo::exists(out("a-0-A.bmp")));

    // Without it the targets are replaced; --force does the same without asking.
    for (const QStringList &options : {QStringList {}, QStringList {"--force"}}) {
        writeFile("new/deeper/out/b.mat", "old");
        EXPECT_EQ(convert(options + QStringList {"--dest", dest, path("b.bmp")}).exitCode, 0);
        EXPECT_EQ(readFile(out("b.mat")), converted);
    }

    // A destination that is a file is refused before anything is read.
    writeFile("plain", "x");
    // A file given as the destination is a refusal (exit 1) with no status line printed.
    const CliRun plain = convert({"--dest", path("plain"), path("b.bmp")});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_TRUE(plain.out.isEmpty());
    EXPECT_EQ(plain.errText(),
              path("plain") + ": not a folder, so nothing can be written into it.\n");

    // An empty or blank one is no folder at all.
    for (const char *blank : {"", "  "}) {
        const CliRun none = convert({"--dest", blank, path("b.bmp")});
        EXPECT_EQ(none.exitCode, 2);
        EXPECT_TRUE(none.errText().startsWith("celwright-cli: --dest needs a folder.\n"));
    }
}

TEST_F(CliConvert, JsonLinesHoldEachFilesOutcomeAndNothingElse)
{
    writeFile("good.bmp", patternBmp(8, 8, 1));
    writeFile("bad.bmp", threeWideBmp());
    writeFile("notes.txt", "text");
    writeFile("a.mat", textureMat({{1, 0}}, 8, 8, 2));
    // Even with -j 2 there is one line per file in the listed order, and a successful file has a
    // reason of null rather than none at all.
    const CliRun run = convert({"--json", "-j", "2", "--dest", dest, path("good.bmp"),
                                path("bad.bmp"), path("notes.txt"), path("a.mat")});
    EXPECT_EQ(run.exitCode, 1);
    const QList<QJsonObject> lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 4) << run.out.constData();
    const QJsonValue none(QJsonValue::Null);
    EXPECT_EQ(lines[0],
              (QJsonObject {{"source", path("good.bmp")},
                            {"status", "converted"},
                            {"outputs", QJsonArray {out("good.mat")}},
                            {"reason", none}}));
    EXPECT_EQ(lines[1],
              (QJsonObject {{"source", path("bad.bmp")},
                            {"status", "failed"},
                            {"outputs", QJsonArray {}},
                            {"reason",
                             "Width must be a power of 2: it is 3 x 4 pixels; the nearest "
                             "valid size is 4 x 4; --resize scales it to that"}}));
    EXPECT_EQ(lines[2]["status"], "skipped");
    // A 2-level texture MAT becomes a script plus one BMP per level of its cel, listed in that
    // order.
    EXPECT_EQ(lines[3]["outputs"], (QJsonArray {out("a.cws"), out("a-0-A.bmp"), out("a-0-B.bmp")}));
    EXPECT_EQ(lines[3]["status"], "converted");
    // The reasons still go to the error stream as well.
    EXPECT_TRUE(run.errText().endsWith("2 converted, 1 failed, 1 skipped\n"));
}

TEST_F(CliConvert, FailureReasonsNameTheValueAtFault)
{
    // Three images the reader refuses for different reasons: a height of 2048, 24 bits per pixel
    // with no palette, and compression type 1. The expected reasons show the width they leave at
    // its default as 4.
    BmpFields high;
    high.height = 2048;
    high.palette = QList<QRgb>(256, 0);
    high.pixels = QByteArray(4 * 2048, '\0');
    BmpFields rgb;
    rgb.bitsPerPixel = 24;
    rgb.pixels = QByteArray(4 * 4 * 3, '\0');
    BmpFields rle;
    rle.compression = 1;
    rle.palette = QList<QRgb>(256, 0);
    rle.pixels = QByteArray(16, '\0');
    // folder.mat is made a directory, so opening it fails.
    QDir().mkpath(path("folder.mat"));
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"high.bmp", bmpBytes(high),
         "Height must be a power of 2: it is 4 x 2048 pixels; the nearest valid size is 4 x 1024; "
         "--resize scales it to that"},
        {"rgb.bmp", bmpBytes(rgb),
         "Not a 256 colors BMP (it has 24 bits per pixel); --quantize maps it onto the colour map"},
        {"rle.bmp", bmpBytes(rle), "Compressed BMP not supported (compression type 1)"},
        {"short.bmp", "BM12345678",
         "Not a 256 colors BMP (the file is 10 bytes, shorter than the 54-byte BMP headers)"},
        {"text.mat", QByteArray(100, 'x'), "Invalid MAT (it does not begin with \"MAT \")"},
        {"type.mat", MatBytes().header(1, 1).bytes,
         "Invalid MAT (its type is 1; 0 (colours) and 2 (textures) are known)"},
        {"tiny.mat", "MAT 12",
         "Invalid MAT (the file is 6 bytes, shorter than the 76-byte MAT header)"},
        {"c31.mat", colorMat(std::vector<std::int32_t>(31, 1)),
         "MATs with more than 30 cels are not supported (this one declares 31)."},
        {"folder.mat", {}, "Cannot open file: is a folder"},
    };
    QStringList files;
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        // Only cases with bytes are written; folder.mat keeps the directory made above.
        if (!c.bytes.isEmpty())
            writeFile(name, c.bytes);
        files << path(name);
    }
    const CliRun run = convert(QStringList {"--json", "--dest", dest} + files);
    const QList<QJsonObject> lines = jsonLines(run.out);
    // One JSON line per input in list order, so the i-th reason belongs to the i-th case.
    ASSERT_EQ(lines.size(), int(std::size(cases)));
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i]["reason"].toString(), QLatin1String(cases[i].reason)) << cases[i].name;
    // Standard error starts with the first file's full reason.
    EXPECT_TRUE(run.err.startsWith((files[0] + ": Height must").toUtf8()));
}

TEST_F(CliConvert, ParallelConversionGivesTheSequentialOutputByteForByte)
{
    // 202 entries of every kind; b0.mat is written three times (two BMPs and a script name it),
    // and one script and one image are listed that earlier entries of the list write.
    QDir().mkpath(path("src/b"));
    QStringList files;
    // Builds entries until there are 194, one kind per i % 8: 0, 1 and 7 are BMPs of 4 to 32 by 4
    // to 16 pixels; 2 texture MATs of 1 to 3 cels and 1 to 4 levels; 3 colour MATs; 4 scripts; 5
    // BMPs refused for their width; 6 a MAT cut at 150 bytes when i % 16 is 6, or else a path that
    // does not exist.
    for (int i = 0; files.size() < 194; ++i) {
        const QString n = QString::number(i);
        switch (i % 8) {
        case 0:
        case 1:
        case 7:
            files << writeFile("src/b" + n + ".bmp", patternBmp(4 << (i % 4), 4 << (i % 3), i));
            break;
        case 2:
            files << writeFile(
                "src/m" + n + ".mat",
                textureMat(std::vector<CelFields>(1 + i % 3, CelFields {i % 7, i % 2}),
                           8 << (i % 2), 8, 1 + i % 4));
            break;
        case 3:
            files << writeFile("src/c" + n + ".mat", colorMat({i, i + 1, i + 2}));
            break;
        case 4:
            // Each script writes s<i>.mat from b0.bmp, b1.bmp with the T: prefix and b(i - 4).bmp,
            // which is always a case 0 BMP because i - 4 is a multiple of 8.
            files << writeFile("src/s" + n + ".cws",
                               "CLWT\r\nFILENAME: s" + n.toLatin1()
                                   + ".mat\r\n\r\nTEXTURES: 3\r\nb0.bmp\r\nT:b1.bmp\r\nb"
                                   + QByteArray::number(i - 4) + ".bmp\r\n");
            break;
        case 5:
            files << writeFile("src/bad" + n + ".bmp", threeWideBmp());
            break;
        case 6:
            if (i % 16 == 6)
                files << writeFile("src/t" + n + ".mat", textureMat({{1, 0}}, 8, 8, 2).left(150));
            else
                files << path("src/gone" + n + ".mat");
            break;
        }
    }
    // src/m2.mat, at index 2, writes out/m2.cws, so this entry can only be read after that write.
    files.insert(20, path("out/m2.cws")); // written by src/m2.mat, listed after it
    // The last image of a script, listed just after the texture it comes from.
    files.insert(11,
                 writeFile("src/big.mat",
                           textureMat(std::vector<CelFields>(30, CelFields {3, 0}), 64, 64, 4)));
    // big.mat has 30 cels of 4 levels, so cel 29's fourth level is the last image its conversion
    // writes.
    files.insert(12, path("out/big-29-D.bmp"));
    files << writeFile("src/b/b0.bmp", patternBmp(16, 16, 99));
    // name.cws also writes b0.mat, as a colour MAT of 77, and is listed after src/b0.bmp and
    // src/b/b0.bmp, so it must be the last to write it.
    files << writeFile("src/name.cws", "CLWT\r\nFILENAME: b0.mat\r\n\r\nCOLORS: 1\r\n77\r\n");
    files << writeFile("src/notes.txt", "text");
    // Two names of images that src/m2.mat writes, through a link to the destination folder and a
    // link to the file, listed early so that only their real names tie them to it.
    ASSERT_TRUE(QDir().mkpath(dest));
    ASSERT_TRUE(QFile::link(dest, path("src/outlink")));
    ASSERT_TRUE(QFile::link(out("m2-2-C.bmp"), path("src/alias.bmp")));
    files.insert(5, path("src/outlink/m2-1-B.bmp"));
    files.insert(6, path("src/alias.bmp"));
    // 194 + 1 + 2 + 3 + 2 entries make 202.
    ASSERT_EQ(files.size(), 202);

    const QStringList arguments = QStringList {"--dest", dest} + files;
    // The run with one job is the reference: its streams and written tree are what 2 and 4 jobs
    // must reproduce.
    const CliRun one = convert(QStringList {"-j", "1"} + arguments);
    const QMap<QString, QByteArray> oneTree = tree(dest);
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_GT(oneTree.size(), 150);
    EXPECT_EQ(oneTree.value("b0.mat"), colorMat({77})); // the last to write it
    EXPECT_TRUE(one.outText().contains("Reading m2.cws...\n" + ok + "\nWriting " + out("m2.mat")));

    // The images reached through the links were there to read.
    EXPECT_TRUE(oneTree.contains("m2-1-B.mat"));
    EXPECT_TRUE(oneTree.contains("alias.mat"));
    for (const char *jobs : {"2", "4"}) {
        SCOPED_TRACE(jobs);
        // Each parallel run starts from an empty destination, so files left from an earlier run
        // cannot hide a write that never happened.
        ASSERT_TRUE(QDir(dest).removeRecursively());
        const CliRun many = convert(QStringList {"-j", jobs} + arguments);
        EXPECT_EQ(many.exitCode, one.exitCode);
        EXPECT_EQ(many.outText(), one.outText());
        EXPECT_EQ(many.errText(), one.errText());
        const QMap<QString, QByteArray> manyTree = tree(dest);
        EXPECT_EQ(manyTree.keys(), oneTree.keys());
        for (auto it = oneTree.constBegin(); it != oneTree.constEnd(); ++it)
            EXPECT_TRUE(manyTree.value(it.key()) == it.value()) << qPrintable(it.key());
    }
}

TEST_F(CliConvert, OutputToAFileComesWholeWithEachFailureAfterItsLines)
{
    // Enough lines to fill several blocks; both streams go into one file, as with 2>&1.
    QStringList files;
    QString expected;
    // Entries 75, 225, 375 and 525 (i % 150 == 75) are refused, which gives 596 converted and 4
    // failed.
    for (int i = 0; i < 600; ++i) {
        const QString n = QString::number(i);
        if (i % 150 == 75) {
            files << writeFile("bad" + n + ".bmp", threeWideBmp());
            expected += "Reading bad" + n
                + ".bmp...\nFailed: Width must be a power of 2: it is "
                  "3 x 4 pixels; the nearest valid size is 4 x 4\n"
                + files.constLast()
                + ": Width must be a power of 2: it is 3 x 4 pixels; the nearest valid size is "
                  "4 x 4; --resize scales it to that\n";
        } else {
            files << writeFile("b" + n + ".bmp", patternBmp(4, 4, i));
            expected += "Reading b" + n + ".bmp...\n" + ok + "\nWriting " + out("b" + n + ".mat")
                + "...\n" + ok + "\n";
        }
    }
    expected += "596 converted, 4 failed, 0 skipped\n";
    QProcess process;
    // With both streams merged into one file, each failure's full reason must follow its own
    // status lines, even with -j 2.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(path("log.txt"));
    process.start(QStringLiteral(CELWRIGHT_CLI),
                  QStringList {"convert", "-j", "2", "--palette", palette, "--dest", dest} + files);
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(readFile("log.txt")), expected);
}

TEST_F(CliConvert, AFailureTheBatchWindowEndsOnFailsOnlyItsFile)
{
    // A BMP whose header promises more than the file holds; a script
    // without a MAT name; a script whose MAT folder does not exist.
    writeFile("headerOnly.bmp",
              QByteArray::fromBase64("Qk02AAAAAAAAADYAAAAoAAAAAQAAAAEAAAABAAgAAAAAAAAAAAAAAAAAAA"
                                     "AAAAAAAAAAAAAA"));
    // noname.cws has no FILENAME line, so there is no MAT name to write.
    writeFile("noname.cws", "CLWT\r\nCOLORS: 1\r\n7\r\n");
    const QString far = path("no/such/dir/far.mat");
    writeFile("far.cws", "CLWT\r\nFILENAME: " + far.toLocal8Bit() + "\r\n\r\nCOLORS: 1\r\n7\r\n");
    writeFile("good.bmp", patternBmp(4, 4, 0));
    const QStringList files {path("headerOnly.bmp"), path("noname.cws"), path("far.cws"),
                             path("good.bmp")};

    // --script-paths makes far.cws write where its FILENAME points, inside folders that do not
    // exist.
    const CliRun run = convert(QStringList {"-j", "1", "--dest", dest, "--script-paths"} + files);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(readFile(out("good.mat")).left(4), QByteArray("MAT "));
    // Three reasons and the summary, in list order.
    const QStringList err = run.errText().split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(err.size(), 4) << run.err.constData();
    EXPECT_TRUE(err[0].startsWith(files[0] + ": Damaged BMP: the file ends after 54 of"))
        << qPrintable(err[0]);
    EXPECT_TRUE(err[1].startsWith(files[1] + ": noname.cws cannot make the MAT "))
        << qPrintable(err[1]);
    EXPECT_TRUE(err[2].startsWith(files[2] + ": Cannot create " + far)) << qPrintable(err[2]);
    EXPECT_EQ(err[3], "1 converted, 3 failed, 0 skipped");
    // The status lines go on past each failure.
    EXPECT_TRUE(run.outText().startsWith("Reading headerOnly.bmp...\nFailed: Damaged BMP: "));
    // good.bmp, listed last, still converts after the three failures.
    EXPECT_TRUE(run.outText().endsWith("Writing " + out("good.mat") + "...\n" + ok + "\n"));
}

TEST_F(CliConvert, AScriptsMatGoesIntoTheDestinationUnlessScriptPathsAsks)
{
    QDir().mkpath(path("elsewhere"));
    QDir().mkpath(path("work/sub"));
    const QString named = path("elsewhere/x.mat");
    writeFile("s.cws", "CLWT\r\nFILENAME: " + named.toLocal8Bit() + "\r\n\r\nCOLORS: 1\r\n5\r\n");
    // r.cws names a relative MAT with a backslash separator.
    writeFile("r.cws", "CLWT\r\nFILENAME: sub\\y.mat\r\n\r\nCOLORS: 1\r\n6\r\n");

    // Without --script-paths both MATs land in the destination under their bare names, whatever
    // folder the script names.
    const CliRun inDest = convert({"--dest", dest, path("s.cws"), path("r.cws")});
    ASSERT_EQ(inDest.exitCode, 0) << inDest.err.constData();
    EXPECT_EQ(readFile(out("x.mat")), colorMat({5}));
    EXPECT_EQ(readFile(out("y.mat")), colorMat({6}));
    EXPECT_FALSE(QFileInfo::exists(named));
    EXPECT_TRUE(inDest.outText().contains("Writing " + out("x.mat") + "...\n"));

    // --script-paths: where the script points; a relative name from the current folder, shown
    // as the full path written.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path("work")));
    const CliRun asNamed
        = convert({"--dest", dest, "--script-paths", path("s.cws"), path("r.cws")});
    // The working folder is restored before any assertion, so a failing one cannot leave it
    // changed for later tests.
    QDir::setCurrent(previous);
    ASSERT_EQ(asNamed.exitCode, 0) << asNamed.err.constData();
    EXPECT_EQ(readFile(named), colorMat({5}));
    // The relative name resolves against work, the current folder during the run, and is printed
    // as that full native path.
    const QString relative = QDir::toNativeSeparators(path("work/sub/y.mat"));
    EXPECT_EQ(readFile(relative), colorMat({6}));
    EXPECT_TRUE(asNamed.outText().contains("Writing " + QDir::toNativeSeparators(named) + "...\n"));
    EXPECT_TRUE(asNamed.outText().contains("Writing " + relative + "...\n"));

    // The option must be documented in convert's help.
    EXPECT_TRUE(runCommand({"convert", "--help"}).out.contains("--script-paths"));
}

TEST_F(CliConvert, TheBoxFilterMakesLevelsFromTheColourMap)
{
    // Black and white columns; the colour map's only grey is the one of half the light.
    TColorMap map;
    // Every entry red except black at 1, white at 2 and the grey of 188 at 3, which the box filter
    // is expected to choose for averaged black and white.
    map.fill(TRgb {255, 0, 0});
    map[1] = TRgb {0, 0, 0};
    map[2] = TRgb {255, 255, 255};
    map[3] = TRgb {188, 188, 188};
    palette = writeFile("greys.cmp", cmpBytes(map));
    BmpFields stripes;
    stripes.palette = QList<QRgb>(256, 0);
    // 16 pixels alternating 1 and 2: black and white columns.
    for (int i = 0; i < 16; ++i)
        stripes.pixels.append(char(i % 2 ? 2 : 1));
    const QString bmp = writeFile("stripes.bmp", bmpBytes(stripes));

    struct Case
    {
        const char *filter;
        int level2;
    } cases[] = {{"box", 3}, {"pick", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        const CliRun run = convert({"--force", "--automip", "2", "--align", "odd", "--mip-filter",
                                    c.filter, "--dest", dest, bmp});
        ASSERT_EQ(run.exitCode, 0) << run.err.constData();
        TTexture texture;
        InitTexture(texture);
        QString error;
        ASSERT_TRUE(reported(ReadMat(texture, out("stripes.mat")), true, error)) << qPrintable(error);
        EXPECT_EQ(texture.cel(1).level(2).pixelIndex(1, 1), c.level2);
    }
    // An unknown filter name is a usage error.
    EXPECT_EQ(convert({"--mip-filter", "smooth", "--dest", dest, bmp}).exitCode, 2);
}

TEST_F(CliConvert, LevelsAndCelsTheGameCannotHaveAreReducedOrWarnedOf)
{
    // Reads a little-endian 32-bit field at a byte offset of a written MAT.
    const auto int32At = [](const QByteArray &bytes, qint64 offset) {
        return qFromLittleEndian<std::int32_t>(bytes.constData() + offset);
    };
    // A 2 x 2 image with 4 levels asked: the MAT has the 2 levels a 2 x 2 texture can have.
    const QString small = writeFile("small.bmp", patternBmp(2, 2, 1));
    const CliRun automip = convert({"--automip", "4", "--dest", dest, small});
    ASSERT_EQ(automip.exitCode, 0) << automip.err.constData();
    const QString reduced = "2 x 2 pixels allow at most 2 mipmap levels; the texture keeps 2 of "
                            "the 4 asked.";
    EXPECT_EQ(automip.errText(), small + ": warning: " + reduced + "\n");
    EXPECT_TRUE(automip.outText().contains("Warning: " + reduced + "\n"));
    const QByteArray mat = readFile(out("small.mat"));
    // After the 76-byte header and one 40-byte cel record, the texture header's field at 20 holds
    // the kept level count 2; the size adds that 24-byte header and 4 + 1 pixel bytes for the 2 x
    // 2 and 1 x 1 levels.
    EXPECT_EQ(int32At(mat, 76 + 40 + 20), 2);
    EXPECT_EQ(mat.size(), 76 + 40 + 24 + 4 + 1);

    // A script of two 4 x 4 cels naming 4 levels each (the last 1 x 1 again): the MAT keeps 3,
    // and cel 2's header is where the game looks for it after cel 1's 4 x 4, 2 x 2 and 1 x 1.
    QByteArray script = "CLWT\r\nFILENAME: two.mat\r\n\r\nTEXTURES: 2\r\n";
    for (int c = 0; c < 2; ++c) {
        QByteArray line;
        for (int k = 0; k < 4; ++k) {
            const QString name = QStringLiteral("c%1-%2.bmp").arg(c).arg(k);
            // Sides 4, 2, 1 and 1 again, since 4 >> 3 is 0 and is raised to 1.
            const int side = std::max(1, 4 >> k);
            writeFile(name, patternBmp(side, side, c));
            line += (k ? "|" : "") + name.toLatin1();
        }
        script += line + "\r\n";
    }
    const QString cws = writeFile("two.cws", script);
    const CliRun fromScript = convert({"--dest", dest, cws});
    ASSERT_EQ(fromScript.exitCode, 0) << fromScript.err.constData();
    EXPECT_EQ(fromScript.errText(),
              cws + ": warning: 4 x 4 pixels allow at most 3 mipmap levels; the texture keeps 3 "
                    "of the 4 asked.\n");
    const QByteArray two = readFile(out("two.mat"));
    // Cel 2's texture header follows the header, two records, cel 1's texture header and cel 1's
    // 16 + 4 + 1 pixel bytes. Its first field is the width 4, its field at 20 the 3 kept levels,
    // and the file ends after that header and 21 more pixel bytes.
    const qint64 second = 76 + 2 * 40 + 24 + 16 + 4 + 1;
    EXPECT_EQ(int32At(two, second), 4);
    EXPECT_EQ(int32At(two, second + 20), 3);
    EXPECT_EQ(two.size(), second + 24 + 21);

    // 17 cels are kept, with a warning that the game reads 16.
    QByteArray many = "CLWT\r\nFILENAME: many.mat\r\n\r\nTEXTURES: 17\r\n";
    writeFile("cel.bmp", patternBmp(8, 8, 2));
    for (int c = 0; c < 17; ++c)
        many += "cel.bmp\r\n";
    const QString manyCws = writeFile("many.cws", many);
    // With --json the warning is also carried in the file's line, under warnings.
    const CliRun seventeen = convert({"--json", "--dest", dest, manyCws});
    ASSERT_EQ(seventeen.exitCode, 0) << seventeen.err.constData();
    const QString cels = "The texture has 17 cels; the game reads only the first 16.";
    EXPECT_EQ(seventeen.errText(), manyCws + ": warning: " + cels + "\n");
    EXPECT_EQ(jsonLines(seventeen.out).value(0)["warnings"].toArray(), QJsonArray {cels});
    // Header byte 12 holds the cel count: all 17 cels are kept.
    EXPECT_EQ(int32At(readFile(out("many.mat")), 12), 17);
}

TEST_F(CliConvert, AReadOnlyTargetIsRefusedAsRenderRefusesIt)
{
    // As root the runs drop to another user, who needs the others' execute bit on every folder
    // leading to the program.
    if (::geteuid() == 0 && !reachableByOthers(QStringLiteral(CELWRIGHT_CLI)))
        GTEST_SKIP() << "root runs the program as another user, who cannot reach it here";
    const QString source = writeFile("b.bmp", patternBmp(4, 4, 0));
    const QString mat = writeFile("a.mat", textureMat({{1, 0}}, 8, 8, 1));
    ASSERT_TRUE(QDir().mkpath(dest));
    // Root's runs are another user's, who must reach the files and write in the folder.
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(QFileInfo(source).absolutePath(), all));
    ASSERT_TRUE(QFile::setPermissions(dest, all));
    const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    // Compares permissions without the User flags, which describe the running user's own access
    // rather than the bits set on the file.
    const auto bits = [](const QString &file) {
        return QFileInfo(file).permissions() & ~QFileDevice::Permissions(0x0700); // not "User"
    };

    struct Run
    {
        QString target;
        QStringList arguments;
    };
    // Convert with and without --force, and render, must each refuse a read-only target with exit
    // 1, name it, and leave both its bytes and its permission bits unchanged.
    const Run runs[] = {
        {"b.mat", {"convert", "--palette", palette, "--dest", dest, source}},
        {"b.mat", {"convert", "--force", "--palette", palette, "--dest", dest, source}},
        {"a.png", {"render", mat, "--palette", palette, "-o", out("a.png")}},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(qPrintable(run.arguments.join(' ')));
        // The target is recreated as "old" before each run, then made read-only.
        const QString target = writeFile("out/" + run.target, "old");
        ASSERT_TRUE(QFile::setPermissions(target, readOnly));
        const CliRun result = runBoundByPermissions(run.arguments);
        EXPECT_EQ(result.exitCode, 1) << result.err.constData();
        EXPECT_TRUE(result.errText().contains(target)) << result.err.constData();
        EXPECT_EQ(readFile("out/" + run.target), QByteArray("old"));
        EXPECT_EQ(bits(target), readOnly);
    }
}

TEST_F(CliConvert, ATargetLinkedOutOfTheDestinationIsRefusedUnlessLinksAreFollowed)
{
    // A downloaded pack: wall.bmp with a link wall.mat to a file two folders up; a MAT whose
    // script image is such a link; a script whose MAT, in a folder of its own, is one; and a
    // link to a file in a folder below the destination, which is followed.
    ASSERT_TRUE(QDir().mkpath(path("home/dl/pack/mats")));
    ASSERT_TRUE(QDir().mkpath(path("home/dl/other")));
    writeFile("home/somefile", "precious");
    const QString pack = path("home/dl/pack");
    const QString wall = writeFile("home/dl/pack/wall.bmp", patternBmp(8, 8, 1));
    const QString floor = writeFile("home/dl/pack/floor.bmp", patternBmp(8, 8, 2));
    const QString tex = writeFile("home/dl/pack/tex.mat", textureMat({{1, 0}}, 8, 8, 1));
    writeFile("home/dl/pack/cel.bmp", patternBmp(8, 8, 3));
    const QString script = writeFile("home/dl/pack/s.cws",
                                     "CLWT\r\nFILENAME: " + path("home/dl/other/s.mat").toUtf8()
                                         + "\r\n\r\nTEXTURES: 1\r\ncel.bmp\r\n");
    writeFile("home/dl/pack/mats/floor.mat", "old");
    // Relative link targets resolve from the link's folder: pack/../../somefile and
    // other/../../somefile are both home/somefile, outside the pack, while floor.mat points into
    // mats inside it.
    for (const auto &[link, to] : {std::pair {"pack/wall.mat", "../../somefile"},
                                   {"pack/tex-0.bmp", "../../somefile"},
                                   {"other/s.mat", "../../somefile"},
                                   {"pack/floor.mat", "mats/floor.mat"}})
        ASSERT_EQ(
            ::symlink(to, QFile::encodeName(path(QStringLiteral("home/dl/") + link)).constData()),
            0);

    // No --dest: the destination is the pack's folder.
    const CliRun run = convert({"-j", "1", wall, floor, tex, script});
    EXPECT_EQ(run.exitCode, 1);
    const QString outside = QStringLiteral(" is a symbolic link to a file outside the destination");
    EXPECT_EQ(run.errText(),
              wall + ": wall.mat" + outside + "\n" + tex + ": tex-0.bmp" + outside + "\n" + script
                  + ": s.mat" + outside + "\n" + "1 converted, 3 failed, 0 skipped\n");
    EXPECT_TRUE(run.outText().startsWith("Reading wall.bmp...\n" + ok + "\nWriting " + pack
                                         + "/wall.mat...\nFailed: wall.mat" + outside + "\n"));
    EXPECT_EQ(readFile("home/somefile"), QByteArray("precious"));
    // The refused image link stops tex.mat's conversion before its script is written.
    EXPECT_FALSE(QFileInfo::exists(pack + "/tex.cws"));
    EXPECT_TRUE(readFile("home/dl/pack/mats/floor.mat").startsWith("MAT "));
    // Refusing and following both leave every link in place.
    for (const char *link : {"pack/wall.mat", "pack/tex-0.bmp", "other/s.mat", "pack/floor.mat"})
        EXPECT_TRUE(QFileInfo(path(QStringLiteral("home/dl/") + link)).isSymLink()) << link;

    // --follow-links writes through.
    const CliRun followed = convert({"--follow-links", wall});
    EXPECT_EQ(followed.exitCode, 0) << followed.err.constData();
    EXPECT_TRUE(readFile("home/somefile").startsWith("MAT "));
    EXPECT_TRUE(QFileInfo(pack + "/wall.mat").isSymLink());
    EXPECT_TRUE(runCommand({"convert", "--help"}).out.contains("--follow-links"));
}
