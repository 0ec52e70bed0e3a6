/*
 * Tests the readers in plug-in mode. SetUp turns PluginMode on and points HostObject at a
 * FakeHost, which serves files from its files map, records each call as a string in calls and can
 * claim a false size through reportedSize. The tests check that CheckHostMat and ReadHostMat give
 * the disk reader's results and errors, and they pin the order and sizes of host reads. They also
 * cover colour maps and light tables named with a leading ">", and the folder that
 * HostMatDirectory chooses.
 */
#include "core/Procs.h"
#include "support/FakeHost.h"
#include "support/FileBuilders.h"
#include "support/TestFixture.h"

#include <QDir>

class HostFiles : public CoreTest
{
protected:
    // The base SetUp runs first. Then the global plug-in state is set again for each test, so
    // every test starts with a fresh FakeHost.
    void SetUp() override
    {
        CoreTest::SetUp();
        PluginMode = true;
        HostObject = host.host();
    }
    FakeHost host;
};

TEST_F(HostFiles, ReadHostMatReadsTheWholeFileInOneRead)
{
    const QByteArray bytes = textureMat({{3, 1}, {4, 0}}, 16, 8, 2);
    host.files[QStringLiteral("mat\\wall.mat")] = bytes;
    EXPECT_EQ(CheckHostMat(QStringLiteral("mat\\wall.mat")), mcTexture);
    // The calls from CheckHostMat are cleared so that the list below holds only ReadHostMat's
    // calls.
    host.calls.clear();

    TTexture texture;
    InitTexture(texture);
    QString error;
    ASSERT_TRUE(reported(ReadHostMat(texture, QStringLiteral("mat\\wall.mat")), true, error));
    EXPECT_EQ(texture.CelCount, 2);
    EXPECT_EQ(texture.cel(2).level(2).pixelIndex(7, 3), patternPixel(7, 3, 11));
    // ReadHostMat first reads a 76-byte head and closes. It then opens again, asks for the size
    // and reads the whole file in one read.
    const QStringList expected {QStringLiteral("open:mat\\wall.mat"),
                                QStringLiteral("read:76"),
                                QStringLiteral("close"),
                                QStringLiteral("open:mat\\wall.mat"),
                                QStringLiteral("size"),
                                QStringLiteral("read:%1").arg(bytes.size()),
                                QStringLiteral("close")};
    EXPECT_EQ(host.calls, expected);
}

TEST_F(HostFiles, HostFilesAreReadAsTheGameReadsThem)
{
    // Records that show their blocks the other way round, 4 x 4 blocks of 4 levels (the last
    // 0 x 0), transparency 3: the host's reader gives what the disk reader gives.
    MatBytes mat;
    // The records name texture 1 before texture 0. Each 4 x 4 texture declares 4 levels but
    // carries pixels for 3, since the fourth would be 0 x 0.
    mat.header(2, 2).textureRecord(0, 1).textureRecord(0, 0);
    for (int i = 0; i < 2; ++i)
        mat.textureHeader(4, 4, 3, 4)
            .raw(patternLevel(4, 4, 10 * i) + patternLevel(2, 2, 10 * i + 1)
                 + patternLevel(1, 1, 10 * i + 2));
    host.files[QStringLiteral("swap.mat")] = mat.bytes;
    TTexture fromHost;
    TTexture fromDisk;
    InitTexture(fromHost);
    InitTexture(fromDisk);
    QString error;
    ASSERT_TRUE(reported(ReadHostMat(fromHost, QStringLiteral("swap.mat")), true, error)) << qPrintable(error);
    // The same bytes are read from disk to give the reference that the host read must match.
    ASSERT_TRUE(reported(ReadMat(fromDisk, writeFile(QStringLiteral("swap.mat"), mat.bytes)), true, error));
    EXPECT_EQ(fromHost.LevelCount, 3);
    EXPECT_EQ(fromHost.cel(1).level(3).pixelIndex(0, 0), patternPixel(0, 0, 12));
    for (int c = 1; c <= 2; ++c) {
        EXPECT_TRUE(fromHost.cel(c).Transparent);
        for (int l = 1; l <= 3; ++l)
            EXPECT_EQ(fromHost.cel(c).level(l), fromDisk.cel(c).level(l)) << c << l;
    }
}

TEST_F(HostFiles, HostVariantsRefuseLikeTheDiskReader)
{
    // Cutting the file to 200 bytes keeps the header, so the check passes (mcTexture) while the
    // read fails on the pixels.
    host.files[QStringLiteral("cut.mat")] = textureMat({{}}, 16, 16, 1).left(200);
    host.files[QStringLiteral("type1.mat")] = MatBytes().header(1, 1).bytes;
    struct Case
    {
        const char *name;
        TMatCheck check;
        const char *error;
    } cases[] = {
        {"unknown.mat", mcNotMat, "Invalid MAT"}, // nothing delivered: the magic test fails
        {"type1.mat", mcBadType, "Invalid MAT"},
        {"cut.mat", mcTexture, "Invalid MAT: the pixels of texture 1 are incomplete"},
    };
    // For each file, the check's verdict and the read's reported error are tested separately.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckHostMat(QString::fromLatin1(c.name)), c.check);
        TTexture texture;
        InitTexture(texture);
        QString error;
        EXPECT_FALSE(reported(ReadHostMat(texture, QString::fromLatin1(c.name)), true, error));
        EXPECT_EQ(error, QString::fromLatin1(c.error));
    }

    // A host that claims an impossible size is not trusted with an allocation.
    host.files[QStringLiteral("big.mat")] = colorMat({1});
    // A claimed size of 0x7FFFFFFF is refused before any buffer is allocated for it.
    host.reportedSize = 0x7FFFFFFF;
    TTexture texture;
    InitTexture(texture);
    QString error;
    EXPECT_FALSE(reported(ReadHostMat(texture, QStringLiteral("big.mat")), true, error));
    EXPECT_EQ(error, QStringLiteral("Invalid MAT: the file is too large"));
    // One that delivers less than it claims is read as far as it delivered.
    host.reportedSize = 1000;
    // The texture left by the refused read is reused; the claim of 1000 bytes exceeds the file,
    // and the read still succeeds with what arrived.
    EXPECT_TRUE(reported(ReadHostMat(texture, QStringLiteral("big.mat")), true, error));
    EXPECT_EQ(texture.cel(1).Color, 1);
}

TEST_F(HostFiles, TheBufferGrowsWithWhatTheHostDelivers)
{
    // A host that claims 655 MB and delivers 100 bytes is asked for one first read, not 655 MB.
    host.files[QStringLiteral("liar.mat")] = colorMat({7});
    host.reportedSize = 655000000;
    TTexture texture;
    InitTexture(texture);
    QString error;
    host.calls.clear();
    ASSERT_TRUE(reported(ReadHostMat(texture, QStringLiteral("liar.mat")), true, error));
    EXPECT_EQ(texture.cel(1).Color, 7);
    // After the 76-byte head, one 65536-byte read returns everything the host has, so no read of
    // the claimed size is made.
    EXPECT_TRUE(host.calls.contains(QStringLiteral("read:65536")));
    EXPECT_EQ(host.calls.filter(QStringLiteral("read:")),
              (QStringList {QStringLiteral("read:76"), QStringLiteral("read:65536")}));

    // A file larger than the first read comes in reads that double, and whole.
    const QByteArray bytes = textureMat({{1, 0}, {2, 1}, {3, 0}}, 256, 256, 2);
    host.files[QStringLiteral("big.mat")] = bytes;
    // With reportedSize -1, the sizes of the reads alone show how the buffer grows.
    host.reportedSize = -1;
    host.calls.clear();
    ASSERT_TRUE(reported(ReadHostMat(texture, QStringLiteral("big.mat")), true, error));
    EXPECT_EQ(texture.cel(2).level(2).pixelIndex(127, 127), patternPixel(127, 127, 11));
    // mid(1) skips the 76-byte head read. The reads double from 65536 to 131072, and the third
    // asks for exactly the bytes that remain.
    EXPECT_EQ(host.calls.filter(QStringLiteral("read:")).mid(1),
              (QStringList {QStringLiteral("read:65536"), QStringLiteral("read:131072"),
                            QStringLiteral("read:%1").arg(bytes.size() - 65536 - 131072)}));
}

TEST_F(HostFiles, ColorMapsFromTheHost)
{
    const TColorMap ramp = rampColorMap();
    host.files[QStringLiteral("misc\\cmp\\level.cmp")] = cmpBytes(ramp);
    host.files[QStringLiteral("level.cmp")] = cmpBytes(ramp);

    // The test opens the whole name; the read opens only its file-name part.
    EXPECT_TRUE(IsColorMap(QStringLiteral(">misc\\cmp\\level.cmp")));
    host.calls.clear();
    TColorMap map {};
    ASSERT_TRUE(ReadColorMap(QStringLiteral(">misc\\cmp\\level.cmp"), map));
    EXPECT_EQ(map, ramp);
    // mid(3) skips ReadColorMap's first three calls and pins the rest: an open of the bare file
    // name, then reads of 64 and 768 bytes.
    EXPECT_EQ(host.calls.mid(3),
              (QStringList {QStringLiteral("open:level.cmp"), QStringLiteral("read:64"),
                            QStringLiteral("read:768"), QStringLiteral("close")}));

    // Outside plug-in mode a host name is no colour map, even where a disk file has that name.
    PluginMode = false;
    const QString disk = writeFile(QStringLiteral("level.cmp"), cmpBytes(ramp));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(QFileInfo(disk).absolutePath());
    EXPECT_FALSE(IsColorMap(QStringLiteral(">level.cmp")));
    map = TColorMap {};
    EXPECT_FALSE(ReadColorMap(QStringLiteral(">level.cmp"), map));
    // The map was cleared before the failed read and is still all zero, so the read wrote nothing.
    EXPECT_EQ(map, TColorMap {});
    // The checks above are EXPECTs, so this line always runs and the next test gets the current
    // folder back.
    QDir::setCurrent(previous);
}

TEST_F(HostFiles, MatDirectoryPrefersTheMatSubfolder)
{
    host.directory = path(QString()) + QLatin1Char('/');
    QString directory;
    // With no "mat" subfolder present, the host's folder is returned as it is.
    HostMatDirectory(directory);
    EXPECT_EQ(directory, host.directory);
    ASSERT_TRUE(QDir(path(QString())).mkdir(QStringLiteral("mat")));
    HostMatDirectory(directory);
    // Once the subfolder exists, the result is the host folder plus "mat" and the platform
    // separator.
    EXPECT_EQ(directory, host.directory + QStringLiteral("mat") + QDir::separator());
    EXPECT_TRUE(host.calls.contains(QStringLiteral("directory:1")));
}

TEST_F(HostFiles, LightTablesOfAHostColourMap)
{
    TLightTables tables {};
    // Only level 5 is filled, in reverse order, so comparing all the tables checks that the level
    // and index order survive the read.
    for (int i = 0; i < 256; ++i)
        tables[5][i] = std::uint8_t(255 - i);
    host.files[QStringLiteral("full.cmp")] = cmpBytes(rampColorMap(), tables);
    host.files[QStringLiteral("plain.cmp")] = cmpBytes(rampColorMap());

    TLightTables read {};
    QString error;
    ASSERT_TRUE(ReadLightTables(QStringLiteral(">full.cmp"), read, error)) << qPrintable(error);
    EXPECT_EQ(read, tables);
    // A colour map written without light tables is refused, and the error says "no light tables".
    EXPECT_FALSE(ReadLightTables(QStringLiteral(">plain.cmp"), read, error));
    EXPECT_TRUE(error.contains(QLatin1String("no light tables")));
}
