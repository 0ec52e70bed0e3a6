/*
 * Tests TGobArchive and the readers that take "archive:entry" names. Each test builds archive
 * bytes with gobArchive, writes them to disk with writeFile and opens the result. The tests cover
 * listing and reading entries with the index before or after the data, the rules for looking up
 * names, the refusal of damaged headers and indexes with a reason, the splitting of a name into
 * its archive and entry, and whether ReadMat, ReadMatHeaders, IsColorMap, ReadColorMap and
 * ReadLightTables give the same results through an archive as from a plain file, with and without
 * a colour-map cache in the run context.
 */
#include "core/GobArchive.h"
#include "core/Procs.h"
#include "support/FileBuilders.h"
#include "support/GobBuilder.h"
#include "support/TestFixture.h"

// Shared by the tests below; refusal returns an empty string when open succeeds, so a good archive
// compares equal to QString().
class GobArchives : public CoreTest
{
protected:
    // Opens an archive of these bytes; the error's reason when it is refused.
    QString refusal(const QByteArray &bytes)
    {
        TGobArchive archive;
        const TReadResult opened = archive.open(writeFile(QStringLiteral("a.gob"), bytes));
        return opened ? QString() : opened.Error.Reason;
    }
};

TEST_F(GobArchives, ListsAndReadsEveryEntryWhereverTheIndexStands)
{
    // A 3 MB entry (3 << 20 bytes). The i / 4099 term shifts the byte pattern every 4099 bytes, so
    // a read that copies the wrong stretch of the entry no longer matches.
    QByteArray large(3 << 20, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 + i / 4099);
    // The entries cover a nested path, an empty file and the large entry, in an order that the
    // index checks by position.
    const std::vector<GobFile> files {{"mat\\wall.mat", textureMat({{}}, 8, 8, 2)},
                                      {"misc\\cmp\\01narsh.cmp", cmpBytes(rampColorMap())},
                                      {"empty.txt", {}},
                                      {"3do\\mat\\deep\\big.bin", large}};
    // Runs the same checks with the index written both before and after the entry data.
    for (const GobIndexPlace place : {GobIndexPlace::First, GobIndexPlace::Last}) {
        SCOPED_TRACE(int(place));
        TGobArchive archive;
        ASSERT_TRUE(archive.open(writeFile(QStringLiteral("a.gob"), gobArchive(files, place))));
        ASSERT_EQ(archive.count(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(archive.storedName(i), files[i].name);
            EXPECT_EQ(archive.size(i), files[i].data.size());
            QByteArray bytes;
            ASSERT_TRUE(archive.read(i, bytes));
            EXPECT_EQ(bytes, files[i].data);
        }
        QByteArray head;
        // With a length of 10, read returns only the first 10 bytes of the entry.
        ASSERT_TRUE(archive.read(3, head, 10));
        EXPECT_EQ(head, large.left(10));
    }
    // An archive with no entries still opens, with a count of 0.
    TGobArchive none;
    ASSERT_TRUE(none.open(writeFile(QStringLiteral("none.gob"), gobArchive({}))));
    EXPECT_EQ(none.count(), 0);
}

// These cases show that the asked name is folded to lower case with "/" turned into "\", then
// compared exactly with the stored bytes. A stored name with capitals or "/" therefore never
// matches.
TEST_F(GobArchives, NamesAreLookedUpAsTheGameLooksThemUp)
{
    // 4 bytes of "mat\" plus 119 plus 4 bytes of ".mat" makes exactly 127.
    const QByteArray name127 = QByteArray("mat\\") + QByteArray(119, 'x') + ".mat";
    ASSERT_EQ(name127.size(), 127);
    TGobArchive archive;
    ASSERT_TRUE(archive.open(writeFile(QStringLiteral("a.gob"),
                                       gobArchive({{"mat\\wall.mat", "1"},
                                                   {"MAT\\Caps.mat", "2"},
                                                   {"mat/slash.mat", "3"},
                                                   {"dup.mat", "4"},
                                                   {"dup.mat", "5"},
                                                   {name127, "6"}}))));
    // found is the index that find returns, or -1 when no entry matches.
    const struct
    {
        QString asked;
        int found;
    } cases[] = {
        {QStringLiteral("mat\\wall.mat"), 0},
        {QStringLiteral("MAT/Wall.MAT"), 0},
        {QStringLiteral("./mat/wall.mat"), 0},
        {QStringLiteral(".\\mat\\wall.mat"), -1}, // only "./" is dropped
        {QStringLiteral("wall.mat"), -1},
        // Stored with capitals or "/": the game never finds them.
        {QStringLiteral("MAT\\Caps.mat"), -1},
        {QStringLiteral("mat\\caps.mat"), -1},
        {QStringLiteral("mat/slash.mat"), -1},
        {QStringLiteral("dup.mat"), 3}, // the first of two
        // A longer name is cut to 127 bytes before it is compared.
        {QString::fromLatin1(name127 + "abc"), 5},
        {QString::fromLatin1(name127.chopped(1)), -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(archive.find(c.asked), c.found) << c.asked.toStdString();
}

// Each case corrupts one field of a valid two-entry archive. The index offset is read from byte 8,
// and first is where entry 0's record begins.
TEST_F(GobArchives, DamagedArchivesAreRefusedWithTheirReason)
{
    const QByteArray good = gobArchive({{"a.mat", "abcd"}, {"b.mat", "efgh"}});
    // An entry record holds its data offset at first, its size at first + 4 and a 128-byte name
    // field at first + 8.
    const qint64 first = gobEntryAt(good, 0);
    const qint64 indexAt = uint32At(good, 8);
    const auto changed = [&](qint64 offset, std::uint32_t value) {
        QByteArray bytes = good;
        setUInt32(bytes, offset, value);
        return bytes;
    };
    QByteArray endless = good;
    endless.replace(first + 8, 128, QByteArray(128, 'n'));
    // The 276 in "index cut" is a 4-byte count plus two records of 4 + 4 + 128 bytes. The same
    // 0xFFFFFFFF is read unsigned as a count (4294967295) but signed as a size (-1). Messages
    // number entries from 1.
    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"header cut", good.left(10), "the file is 10 bytes, shorter than the 12-byte header"},
        {"magic", QByteArray("BOG ") + good.mid(4), "it does not begin with \"GOB \""},
        {"version", changed(4, 21), "it is version 21; the game reads only version 20"},
        {"index offset", changed(8, std::uint32_t(good.size())), "its index would begin at"},
        {"index cut", good.chopped(1), "its index is incomplete: 2 entries need 276 bytes"},
        {"count", changed(indexAt, 0xFFFFFFFF),
         "it declares 4294967295 entries, more than a file of"},
        {"offset", changed(first, 0x7FFFFFF0), "entry 1 (a.mat) ends past the end of the file"},
        {"size", changed(first + 4, 0xFFFFFFFF), "entry 1 (a.mat) has a negative size (-1)"},
        {"name", endless, "the name of entry 1 has no end"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the start of each reason is pinned, so the sizes in the rest may change. refusal
        // runs a second time only to print the text on failure.
        EXPECT_TRUE(refusal(c.bytes).startsWith(QLatin1String(c.reason)))
            << refusal(c.bytes).toStdString();
    }
    EXPECT_EQ(refusal(good), QString());

    TGobArchive archive;
    // A missing archive and a damaged one get different codes, and only the first counts as a
    // missing file.
    const TReadResult missing = archive.open(path(QStringLiteral("missing.gob")));
    EXPECT_EQ(missing.Error.Code, TFileErrorCode::ArchiveOpenFailed);
    EXPECT_TRUE(IsMissingFile(missing.Error));
    const TReadResult damaged = archive.open(writeFile(QStringLiteral("bad.gob"), "GOB "));
    EXPECT_EQ(damaged.Error.Code, TFileErrorCode::ArchiveDamaged);
    // The status text puts "Invalid archive: " before the reason that refusal returns.
    EXPECT_EQ(StatusText(damaged.Error),
              QStringLiteral("Invalid archive: the file is 4 bytes, shorter than the 12-byte "
                             "header"));
}

// A name splits only at a colon that follows an existing archive file. The entry keeps any later
// colons, and an empty entry gives no split.
TEST_F(GobArchives, AnArchiveEntrysNameIsTakenOnlyWhereTheArchiveIs)
{
    const QString archive = writeFile(QStringLiteral("res2.GOO"), gobArchive({{"a.cmp", "x"}}));
    writeFile(QStringLiteral("notes.txt"), "x");
    const auto split = [](const QString &name) {
        const std::optional<TArchiveEntryName> parts = SplitArchiveEntryName(name);
        return parts ? parts->Archive + QLatin1Char('|') + parts->Entry : QString();
    };
    EXPECT_EQ(split(archive + QStringLiteral(":misc\\cmp\\x.cmp")),
              archive + QStringLiteral("|misc\\cmp\\x.cmp"));
    EXPECT_EQ(split(archive + QStringLiteral(":a:b")), archive + QStringLiteral("|a:b"));
    EXPECT_EQ(split(archive + QStringLiteral(":")), QString());
    EXPECT_EQ(split(path(QStringLiteral("missing.gob:a.cmp"))), QString());
    // notes.txt exists but is not an archive, so its name does not split.
    EXPECT_EQ(split(path(QStringLiteral("notes.txt:a.cmp"))), QString());
    // A file of the whole name is that file, on a system whose names may hold colons.
    const QString odd = writeFile(QStringLiteral("res2.GOO:a.cmp"), "x");
    // A real file whose whole name holds the colon is taken as that file, not as an archive entry.
    EXPECT_EQ(split(odd), QString());

    // The caption uses the archive's file name without its folder, then U+203A (single
    // right-pointing angle quotation mark) between spaces, then the entry.
    EXPECT_EQ(ArchiveEntryCaption({archive, QStringLiteral("mat\\wall.mat")}),
              QStringLiteral("res2.GOO \u203A mat\\wall.mat"));
}

TEST_F(GobArchives, TheReadersTakeMatsAndColourMapsFromAnArchive)
{
    // Each light level is filled with its own number, so light[40][7] reading 40 shows that level
    // 40 came from the archive.
    TLightTables tables {};
    for (int level = 0; level < LightLevels; ++level)
        tables[level].fill(std::uint8_t(level));
    const QByteArray mat = textureMat({{3, 1}, {4, 0}}, 16, 8, 2);
    const QString archive
        = writeFile(QStringLiteral("res2.gob"),
                    gobArchive({{"misc\\cmp\\01narsh.cmp", cmpBytes(rampColorMap(), tables)},
                                {"mat\\wall.mat", mat},
                                {"mat\\bad.mat", mat.left(100)}}));

    TTexture fromArchive;
    TTexture fromDisk;
    InitTexture(fromArchive);
    InitTexture(fromDisk);
    // "MAT/Wall.mat" finds "mat\wall.mat" by the same folding that find uses.
    ASSERT_TRUE(ReadMat(fromArchive, archive + QStringLiteral(":MAT/Wall.mat")));
    ASSERT_TRUE(ReadMat(fromDisk, writeFile(QStringLiteral("wall.mat"), mat)));
    EXPECT_EQ(fromArchive.CelCount, 2);
    EXPECT_EQ(fromArchive.cel(2).level(2), fromDisk.cel(2).level(2));
    TMatHeaders headers;
    ASSERT_TRUE(ReadMatHeaders(headers, archive + QStringLiteral(":mat\\wall.mat")));
    EXPECT_EQ(headers.cel(1).Width, 16);

    // The entry is cut to 100 bytes. The error keeps the full "archive:entry" name as its
    // FileName.
    const TReadResult bad = ReadMat(fromArchive, archive + QStringLiteral(":mat\\bad.mat"));
    EXPECT_EQ(bad.Error.Code, TFileErrorCode::MatRecordsIncomplete);
    EXPECT_EQ(bad.Error.FileName, archive + QStringLiteral(":mat\\bad.mat"));
    const TReadResult absent = ReadMat(fromArchive, archive + QStringLiteral(":mat\\no.mat"));
    EXPECT_EQ(absent.Error.Code, TFileErrorCode::ArchiveNoEntry);
    EXPECT_EQ(StatusText(absent.Error), QStringLiteral("No such file in the archive"));
    // Two refused reads came after the successful one, and neither changed the texture.
    EXPECT_EQ(fromArchive.CelCount, 2); // a refused read leaves the texture as it was

    const QString map = archive + QStringLiteral(":misc/cmp/01NARSH.cmp");
    TColorMap read {};
    // context.ColorMaps is empty on the first pass and set up on the second, so the cached and
    // uncached paths must give the same answers.
    for (const bool cached : {false, true}) {
        TRunContext context;
        if (cached)
            context.ColorMaps.emplace();
        EXPECT_TRUE(IsColorMap(map, context));
        EXPECT_TRUE(ReadColorMap(map, read, context));
        EXPECT_EQ(read, rampColorMap());
        TLightTables light {};
        QString problem;
        EXPECT_TRUE(ReadLightTables(map, light, problem, context));
        EXPECT_EQ(light[40][7], 40);
        EXPECT_FALSE(IsColorMap(archive + QStringLiteral(":mat\\wall.mat"), context));
        EXPECT_FALSE(IsColorMap(archive + QStringLiteral(":misc\\cmp\\none.cmp"), context));
    }
}
