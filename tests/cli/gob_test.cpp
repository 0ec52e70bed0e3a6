// celwright-cli gob (list, extract, pack), check of an archive, and --palette inside an archive.

#include "CliRun.h"
#include "core/Procs.h"
#include "support/FileBuilders.h"
#include "support/GobBuilder.h"
#include "support/TestFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

// Fixture for the gob tests: it builds source trees in nested folders and turns whole folders into
// sorted lists, so each test can compare what is on disk before and after a command.
class CliGob : public CoreTest
{
protected:
    // Writes a file below the test's folder, making its folders.
    QString put(const QString &name, const QByteArray &bytes)
    {
        // Names such as "mod/mat/sub/deeper/door.mat" are several folders deep, so the parent
        // folder is made before writeFile is given the name.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        return writeFile(name, bytes);
    }
    // Every file below a folder, relative to it with "/", sorted.
    static QStringList filesBelow(const QString &folder)
    {
        QStringList files;
        // Hidden and System files are listed too, so any stray or leftover file a command writes
        // appears in the comparison; folders are not listed, so an empty folder adds nothing.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder).relativeFilePath(it.next());
        // The iterator's order depends on the file system, so sorting lets the lists be compared
        // exactly.
        files.sort();
        return files;
    }
    // The folder that path() puts names in, found from a name that need not exist; the "refused"
    // test lists everything below it.
    QString root() const { return QFileInfo(path("x")).absolutePath(); }
};

TEST_F(CliGob, PackListAndExtractGiveBackEveryFileByteForByte)
{
    // 2,560,007 bytes, filled with a pattern that repeats every 251 bytes. No power-of-two read
    // size divides 251, so a chunk written at the wrong offset or written twice changes the bytes.
    QByteArray large(2500 * 1024 + 7, '\0'); // more than one read of the packer
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i % 251);
    const QByteArray mat = textureMat({{}}, 8, 8, 1);
    // "Mat/Wall.MAT" and "mat/sub/..." differ only in case on disk. Both are stored under the
    // lower-case "mat\", which gives five files in all.
    put("mod/Mat/Wall.MAT", mat);
    put("mod/mat/sub/deeper/door.mat", "door");
    put("mod/misc/cmp/01NARSH.cmp", cmpBytes(rampColorMap()));
    put("mod/empty.txt", {});
    put("mod/big.bin", large);
    const QString archive = path("mod.gob");
    const CliRun packed = runCommand({"gob", "pack", archive, path("mod")});
    ASSERT_EQ(packed.exitCode, 0) << packed.err.constData();
    // Five files, and a byte count that must equal the archive's real size on disk.
    EXPECT_EQ(packed.outText(),
              QStringLiteral("%1: 5 files, %2 bytes\n")
                  .arg(QDir::toNativeSeparators(archive))
                  .arg(QFileInfo(archive).size()));

    // An independent reader finds the names lower-cased with "\", sorted, and every byte.
    const auto files = readGobArchive(readFile("mod.gob"));
    ASSERT_TRUE(files);
    // Expected order after lower-casing and sorting: "mat\sub\..." comes before "mat\wall.mat"
    // because 's' sorts before 'w'.
    const std::vector<GobFile> expected {{"big.bin", large},
                                         {"empty.txt", {}},
                                         {"mat\\sub\\deeper\\door.mat", "door"},
                                         {"mat\\wall.mat", mat},
                                         {"misc\\cmp\\01narsh.cmp", cmpBytes(rampColorMap())}};
    ASSERT_EQ(files->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*files)[i].name, expected[i].name);
        // EXPECT_TRUE is used so that a mismatch does not print the 2.5 MB contents.
        EXPECT_TRUE((*files)[i].data == expected[i].data) << expected[i].name.constData();
    }
    // The header: version 20, and the index after the data.
    EXPECT_EQ(uint32At(readFile("mod.gob"), 4), 20u);
    // The index holds a 4-byte field and then 5 entries of 136 bytes, and it ends the file. So the
    // offset at byte 8 must be size − 684.
    EXPECT_EQ(qint64(uint32At(readFile("mod.gob"), 8)), QFileInfo(archive).size() - 4 - 5 * 136);

    const CliRun listed = runCommand({"gob", "list", archive});
    ASSERT_EQ(listed.exitCode, 0);
    // One line per file as name, a tab and the size, in stored order: "door" gives 4 and the
    // colour map gives 832.
    EXPECT_EQ(listed.outText(),
              QStringLiteral("big.bin\t%1\nempty.txt\t0\nmat\\sub\\deeper\\door.mat\t4\n"
                             "mat\\wall.mat\t%2\nmisc\\cmp\\01narsh.cmp\t832\n")
                  .arg(large.size())
                  .arg(mat.size()));
    // With --json each file is one JSON object on its own line; only the first two lines are
    // checked.
    const CliRun json = runCommand({"gob", "list", "--json", archive});
    EXPECT_TRUE(json.outText().startsWith(
        QStringLiteral("{\"name\":\"big.bin\",\"size\":%1}\n{\"name\":\"empty.txt\",\"size\":0}\n")
            .arg(large.size())));

    const CliRun extracted = runCommand({"gob", "extract", archive, "--dest", path("out")});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.err.constData();
    // Each "\" in a stored name becomes a folder level on disk.
    EXPECT_EQ(filesBelow(path("out")),
              QStringList({"big.bin", "empty.txt", "mat/sub/deeper/door.mat", "mat/wall.mat",
                           "misc/cmp/01narsh.cmp"}));
    EXPECT_TRUE(readFile("out/big.bin") == large);
    EXPECT_EQ(readFile("out/mat/wall.mat"), mat);
    EXPECT_TRUE(extracted.err.isEmpty());
}

// The request names differ from the stored ones in case, in "/" against "\" and in a leading "./",
// yet they still match. "MAT\Caps.mat" is an exact stored name but is reported missing, because a
// stored name with capitals is never matched. Of two files with one name, the first wins.
TEST_F(CliGob, ExtractLooksNamesUpAsTheGame)
{
    // The index before the data, as other tools place it.
    const QString archive = put("res2.goo",
                                gobArchive({{"mat\\wall.mat", "wall"},
                                            {"MAT\\Caps.mat", "caps"},
                                            {"misc\\cmp\\01narsh.cmp", "cmp"},
                                            {"mat\\wall.mat", "second"}},
                                           GobIndexPlace::First));
    // -q empties stdout (checked below), but failures and the summary still reach stderr, and one
    // failure makes the exit code 1.
    const CliRun run = runCommand({"gob", "extract", "-q", archive, "--dest", path("out"),
                                   "MAT/WALL.mat", "./misc/cmp/01NARSH.CMP", "MAT\\Caps.mat"});
    EXPECT_EQ(run.exitCode, 1);
    // The matched files are written under their lower-case stored names.
    EXPECT_EQ(filesBelow(path("out")), QStringList({"mat/wall.mat", "misc/cmp/01narsh.cmp"}));
    EXPECT_EQ(readFile("out/mat/wall.mat"), "wall"); // the first of the two
    EXPECT_EQ(run.errText(),
              QStringLiteral("%1:MAT\\Caps.mat: no such file in the archive\n"
                             "2 extracted, 1 failed, 0 skipped\n")
                  .arg(QDir::toNativeSeparators(archive)));
    EXPECT_TRUE(run.out.isEmpty());

    // All: the second file of one name is not written over the first.
    const CliRun all = runCommand({"gob", "extract", "-q", archive, "--dest", path("all")});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(readFile("all/mat/wall.mat"), "wall");
    EXPECT_EQ(readFile("all/MAT/Caps.mat"), "caps");
    EXPECT_TRUE(all.err.contains("mat\\wall.mat: skipped: a second file of this name"));
}

TEST_F(CliGob, NamesThatWouldLeaveTheFolderAreRefusedAndTheOthersExtracted)
{
    // Each name but "ok\fine.txt" leaves the destination or passes through a link. The names are a
    // parent step, an absolute path, a drive, a climb past "a", a folder link, a file link and an
    // empty segment ("a\\b").
    const QString archive = put("evil.gob",
                                gobArchive({{"..\\up.txt", "1"},
                                            {"/abs.txt", "2"},
                                            {"C:\\drive.txt", "3"},
                                            {"a\\..\\..\\up2.txt", "4"},
                                            {"link\\through.txt", "5"},
                                            {"ok\\fine.txt", "6"},
                                            {"linked.txt", "7"},
                                            {"a\\\\b.txt", "8"}}));
    QDir().mkpath(path("dest"));
    QDir().mkpath(path("elsewhere"));
    // A link inside the destination that leads to a folder outside it. Writing through it would
    // put files in "elsewhere".
    ASSERT_TRUE(QFile::link(path("elsewhere"), path("dest/link")));
    // A dangling link in the destination. Writing to it would create elsewhere/target.txt.
    ASSERT_TRUE(QFile::link(path("elsewhere/target.txt"), path("dest/linked.txt")));
    const QStringList before = filesBelow(root());

    const CliRun run = runCommand({"gob", "extract", archive, "--dest", path("dest")});
    EXPECT_EQ(run.exitCode, 1);
    // Without -q, stdout lists the path of each file written, and only one was written.
    EXPECT_EQ(run.outText(), QDir::toNativeSeparators(path("dest/ok/fine.txt")) + '\n');
    for (const char *name : {"..\\up.txt", "/abs.txt", "C:\\drive.txt", "a\\..\\..\\up2.txt",
                             "link\\through.txt", "linked.txt", "a\\\\b.txt"})
        EXPECT_TRUE(run.err.contains(QDir::toNativeSeparators(archive).toUtf8() + ':' + name
                                     + ": refused: "))
            << name;
    // Refused names count as failures: 1 + 7 = 8 entries, which gives exit code 1.
    EXPECT_TRUE(run.err.endsWith("1 extracted, 7 failed, 0 skipped\n")) << run.err.constData();
    // Nothing was written anywhere but the one file inside the folder.
    QStringList after = filesBelow(root());
    after.removeAll(QStringLiteral("dest/ok/fine.txt"));
    EXPECT_EQ(after, before);
    // Both links' targets stay absent, so nothing was written through either of them.
    EXPECT_TRUE(filesBelow(path("elsewhere")).isEmpty());
}

TEST_F(CliGob, ExistingFilesFollowNoClobberAndForce)
{
    const QString archive = put("a.gob", gobArchive({{"x.txt", "new"}}));
    put("out/x.txt", "old");
    const CliRun kept
        = runCommand({"gob", "extract", "--no-clobber", archive, "--dest", path("out")});
    EXPECT_EQ(kept.exitCode, 0);
    EXPECT_EQ(readFile("out/x.txt"), "old");
    EXPECT_TRUE(kept.err.contains("x.txt: skipped: "));
    EXPECT_TRUE(kept.err.contains("exists (--no-clobber)"));
    // -q alone replaces the file just as --force does, so being quiet does not turn on keeping.
    for (const char *force : {"--force", "-q"}) {
        put("out/x.txt", "old");
        EXPECT_EQ(runCommand({"gob", "extract", force, archive, "--dest", path("out")}).exitCode,
                  0);
        EXPECT_EQ(readFile("out/x.txt"), "new");
    }
    const CliRun both
        = runCommand({"gob", "extract", "--force", "--no-clobber", archive, "--dest", path("out")});
    // --force and --no-clobber together are a usage error (exit 2), as is extract without --dest.
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_EQ(runCommand({"gob", "extract", archive}).exitCode, 2); // no --dest

    // pack: an existing archive is left with --no-clobber, replaced otherwise.
    put("dir/y.txt", "y");
    // With --no-clobber the existing a.gob, still holding x.txt, is kept and the exit code is
    // still 0.
    EXPECT_EQ(runCommand({"gob", "pack", "--no-clobber", archive, path("dir")}).exitCode, 0);
    EXPECT_EQ(readGobArchive(readFile("a.gob"))->front().name, "x.txt");
    EXPECT_EQ(runCommand({"gob", "pack", archive, path("dir")}).exitCode, 0);
    EXPECT_EQ(readGobArchive(readFile("a.gob"))->front().name, "y.txt");
}

TEST_F(CliGob, PackRefusesNamesTheGameCannotHoldAndLeavesNoArchive)
{
    // "d\", 121 letters and ".mat": 127 bytes, the longest name the game reads.
    const QString longest = QStringLiteral("d/") + QString(121, QLatin1Char('n')) + ".mat";
    // 2 + 121 + 4 = 127 bytes; "/" is stored as the one-byte "\".
    ASSERT_EQ(longest.size(), 127);
    put("ok/" + longest, "x");
    ASSERT_EQ(runCommand({"gob", "pack", path("ok.gob"), path("ok")}).exitCode, 0);
    EXPECT_EQ(readGobArchive(readFile("ok.gob"))->front().name.size(), 127);

    // chopped(4) leaves 123 characters, and "n.mat" adds 5, so the name is 128 bytes, one over the
    // limit.
    put("long/" + longest.chopped(4) + "n.mat", "x");
    const CliRun tooLong = runCommand({"gob", "pack", path("long.gob"), path("long")});
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_TRUE(tooLong.err.contains("is 128 bytes; the game reads names of at most 127; no "
                                     "archive written"))
        << tooLong.err.constData();
    EXPECT_FALSE(QFileInfo::exists(path("long.gob")));

    put("twice/Mat/a.mat", "1");
    // Both names lower-case to "mat\a.mat", so packing would store two entries under one name.
    put("twice/mat/A.MAT", "2");
    put("twice.gob", "old archive");
    const CliRun twice = runCommand({"gob", "pack", path("twice.gob"), path("twice")});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_TRUE(twice.err.contains("would both be stored as mat\\a.mat; no archive written"))
        << twice.err.constData();
    // A failed pack leaves an existing archive as it was.
    EXPECT_EQ(readFile("twice.gob"), "old archive");
    // filter() counts every name containing "twice.gob", so a leftover such as "twice.gob.tmp"
    // would make the count 2.
    EXPECT_EQ(filesBelow(root()).filter("twice.gob").size(), 1); // no temporary file is left

    // A source folder that does not exist fails with exit 1 and writes no archive.
    EXPECT_EQ(runCommand({"gob", "pack", path("none.gob"), path("missing")}).exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(path("none.gob")));
}

TEST_F(CliGob, ADamagedArchiveIsRefusedWithOneLine)
{
    QByteArray bytes = gobArchive({{"a.mat", "abcd"}});
    // Entry 0's data offset becomes 1000. The file is 156 bytes (a 12-byte header, 4 data bytes
    // and a 4 + 136 byte index), so 4 bytes from 1000 run past the end. The message numbers
    // entries from 1.
    setUInt32(bytes, gobEntryAt(bytes, 0), 1000);
    const QString archive = put("bad.gob", bytes);
    for (const QStringList &arguments :
         {QStringList {"gob", "list", archive},
          QStringList {"gob", "extract", archive, "--dest", path("out")}}) {
        const CliRun run = runCommand(arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errText(),
                  QDir::toNativeSeparators(archive)
                      + ": Invalid archive: entry 1 (a.mat) ends past the end of the file (4 "
                        "bytes from offset 1000 in a file of 156)\n");
    }
    // Both commands stop on the damaged index before the destination folder is made.
    EXPECT_FALSE(QFileInfo::exists(path("out")));
}

TEST_F(CliGob, CheckReadsEveryMatOfAnArchiveAsTheGameFindsIt)
{
    const QByteArray good = textureMat({{}}, 8, 8, 1);
    const QString archive = put("mod.gob",
                                gobArchive({{"mat\\good.mat", good},
                                            {"mat\\bad.mat", good.left(80)},
                                            {"MAT\\Caps.mat", good},
                                            {"mat\\good.mat", good},
                                            {"misc\\notes.txt", "not a MAT"}}));
    QByteArray damaged = gobArchive({});
    // The first byte of "GOB " is overwritten, so the archive fails on its signature.
    damaged[0] = 'X';
    const QString broken = put("broken.GOO", damaged);
    const CliRun run = runCommand(
        {"check", "--palette", writeFile("ramp.cmp", cmpBytes(rampColorMap())), archive, broken});
    // Five are checked: the first good.mat gives no line, then bad.mat, Caps.mat, the duplicate
    // good.mat and the broken archive. That makes 3 invalid and 1 suspicious. The .txt is not
    // counted.
    EXPECT_EQ(run.exitCode, 1);
    const QString a = QDir::toNativeSeparators(archive);
    EXPECT_EQ(run.outText(),
              a + ":mat\\bad.mat: Invalid MAT: the cel records are incomplete\n" + a
                  + ":MAT\\Caps.mat: the game never finds it: its stored name holds capitals "
                    "or \"/\"\n"
                  + a
                  + ":mat\\good.mat: warning: a second file of this name, which the game "
                    "never reads\n"
                  + QDir::toNativeSeparators(broken)
                  + ": Invalid archive: it does not begin with \"GOB \"\n");
    EXPECT_EQ(run.errText(), QStringLiteral("5 checked, 3 invalid, 1 suspicious\n"));

    // One file of an archive, named as check names it.
    const CliRun one = runCommand({"check", archive + ":MAT/GOOD.MAT"});
    EXPECT_EQ(one.exitCode, 0) << one.out.constData();
}

TEST_F(CliGob, ThePaletteOptionTakesAColourMapInsideAnArchive)
{
    TColorMap map = rampColorMap();
    // Index 1 gets a colour the ramp does not hold. The one-pixel MAT of index 1 can then only
    // show (9,8,7) if the map came from inside the archive.
    map[1] = TRgb {9, 8, 7};
    const QString archive
        = put("res2.gob", gobArchive({{"misc\\cmp\\01narsh.cmp", cmpBytes(map)}}));
    const QString mat = writeFile("c.mat", colorMat({1}));
    const CliRun run = runCommand(
        {"render", mat, "--palette", archive + ":misc/cmp/01NARSH.cmp", "-o", path("c.bmp")});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(QImage(path("c.bmp")).pixel(0, 0), qRgb(9, 8, 7));

    const QString missing = archive + ":misc\\cmp\\none.cmp";
    const CliRun refused = runCommand({"render", mat, "--palette", missing, "-o", path("d.bmp")});
    EXPECT_EQ(refused.exitCode, 1);
    // The error repeats the member name as it was given.
    EXPECT_EQ(refused.errText(),
              QDir::toNativeSeparators(archive) + ":misc\\cmp\\none.cmp: not a colour map.\n");
}

TEST_F(CliGob, HelpDescribesEachCommand)
{
    const CliRun overview = runCommand({"gob", "--help"});
    EXPECT_EQ(overview.exitCode, 0);
    EXPECT_TRUE(overview.outText().startsWith("Usage: celwright-cli gob [options] COMMAND"));
    // A missing or unknown subcommand is a usage error, exit 2.
    EXPECT_EQ(runCommand({"gob"}).exitCode, 2);
    EXPECT_EQ(runCommand({"gob", "unpack"}).exitCode, 2);
    for (const char *command : {"list", "extract", "pack"}) {
        SCOPED_TRACE(command);
        const CliRun help = runCommand({"gob", command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.outText().startsWith(
            QStringLiteral("Usage: celwright-cli gob %1 [options] ").arg(command)));
        EXPECT_TRUE(help.out.contains("Examples:"));
        // --help-all must include each subcommand's usage line too.
        EXPECT_TRUE(runCommand({"--help-all"})
                        .out.contains(QByteArray("Usage: celwright-cli gob ") + command));
    }
}
